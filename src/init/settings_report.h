// The settings report that opens every log session: a separator, the
// session line, then one line per setting with its error line before it.
#ifndef SLOTLOG_INIT_SETTINGS_REPORT_H
#define SLOTLOG_INIT_SETTINGS_REPORT_H

#include <stdint.h>

#include "frame/report.h"

enum : uint32_t {
    // Room for the key column, a pair of quotes and any value the profile
    // reader gives (up to SLOTLOG_TEXT_CAPACITY - 1 characters), so that no
    // report line is ever cut.
    REPORT_LINE_CAPACITY = SLOTLOG_TEXT_CAPACITY + 32,
    // Separator, session line, then an error line and a setting line each
    // for Timeout, WrapAtMax and MaxLines.
    REPORT_HELD_LINES = 8
};

// Where report lines go: the arguments fnLOGInit was given.
struct ReportTarget {
    const char* moduleName;
    uint32_t moduleMaximum;
    const char* sourceFile;
    uint32_t sourceMaximum;
    uint32_t sourceLine;
};

// Line texts, each into REPORT_LINE_CAPACITY characters.
void MakeSeparatorLine(char* line);
void MakeSessionLine(char* line);
// "Key                 :value", with " (default)" when the value is one.
void MakeSettingLine(char* line, const char* key, const char* shown, uint32_t isDefault);
// "Key                 :\"pattern\"", or the value "no" for an empty or
// null pattern.
void MakeFilterLine(char* line, const char* key, const char* pattern, uint32_t isDefault);

// Writes one report line. A line wider than the text column goes on in
// continuation lines; only the first piece carries `firstPiece`. Returns 0
// or the first failed write's code.
uint32_t WriteReportLine(const ReportTarget* target, const char* line, uint32_t firstPiece);

// Lines made before the log file is open, written in order once it is.
struct HeldLines {
    char text[REPORT_HELD_LINES][REPORT_LINE_CAPACITY];
    uint32_t firstPiece[REPORT_HELD_LINES];
    uint32_t count;
};

void HoldLine(HeldLines* held, const char* line, uint32_t firstPiece);
uint32_t WriteHeldLines(const ReportTarget* target, const HeldLines* held);

// Where lines go as they are made: into `held` while it is set, else
// straight to the log.
struct ReportSink {
    const ReportTarget* target;
    HeldLines* held;
};

uint32_t EmitReportLine(const ReportSink* sink, const char* line, uint32_t firstPiece);

// Reading report lines back from a log file: the text of a line, padding
// removed.
enum ReportLineKind : uint32_t {
    REPORT_LINE_OTHER = 0,
    REPORT_LINE_SEPARATOR,  // the session's first line
    REPORT_LINE_SESSION,    // "LOG initializing. Starting new log session"
    REPORT_LINE_SETTING,    // a setting or filter line
    REPORT_LINE_ERROR,      // the error line of an invalid setting
};

// A setting line's parts: the key, and the value as shown (a filter's
// pattern in its quotes), without the default mark.
struct ReportSettingParts {
    const char* key;
    uint32_t keyLength;
    const char* shown;
    uint32_t shownLength;
    uint32_t isDefault;
};

uint32_t ParseReportLine(const char* text, uint32_t length, ReportSettingParts* parts);

#endif  // SLOTLOG_INIT_SETTINGS_REPORT_H
