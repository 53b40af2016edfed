/*
 * Builds the lines of the settings report, brings them to the log and recognises them when a log
 * is read back. A finished line is either copied into HeldLines, for WriteHeldLines to replay in
 * order, or cut into pieces for WriteRecord at once. ParseReportLine uses the same key width,
 * default mark and session text as the makers, so changing one of these also changes which
 * existing log lines it understands.
 */
#include "init/settings_report.h"

#include <string.h>

#include "logfile/log_format.h"
#include "logfile/record_writer.h"

namespace {

// Width of the key column before the colon.
const int kKeyWidth = 20;
const char kDefaultMark[] = " (default)";
const char kSessionText[] = "LOG initializing. Starting new log session";

bool StartsWith(const char* text, uint32_t length, const char* prefix) {
    size_t count = strlen(prefix);
    return length >= count && memcmp(text, prefix, count) == 0;
}

}  // namespace

void MakeSeparatorLine(char* line) {
    memset(line, '=', SLOTLOG_TEXT_WIDTH);
    line[SLOTLOG_TEXT_WIDTH] = '\0';
}

void MakeSessionLine(char* line) {
    FormatBounded(line, REPORT_LINE_CAPACITY, REPORT_LINE_CAPACITY, "%s", kSessionText);
}

void MakeSettingLine(char* line, const char* key, const char* shown, uint32_t isDefault) {
    // The width pads a key but does not cut it: "Timeout" gets 13 spaces and its colon lands at
    // index 20. A key over 20 characters would push the colon out of the place ParseReportLine
    // looks at.
    FormatBounded(line, REPORT_LINE_CAPACITY, REPORT_LINE_CAPACITY, "%-*s:%s%s", kKeyWidth, key,
                  shown, isDefault ? kDefaultMark : "");
}

void MakeFilterLine(char* line, const char* key, const char* pattern, uint32_t isDefault) {
    if (pattern == nullptr || pattern[0] == '\0') {
        MakeSettingLine(line, key, "no", isDefault);
        return;
    }
    FormatBounded(line, REPORT_LINE_CAPACITY, REPORT_LINE_CAPACITY, "%-*s:\"%s\"%s", kKeyWidth, key,
                  pattern, isDefault ? kDefaultMark : "");
}

uint32_t WriteReportLine(const ReportTarget* target, const char* line, uint32_t firstPiece) {
    size_t length = strlen(line);
    size_t offset = 0;
    // The test comes last so that an empty line still writes one record; a line of exactly two
    // widths gives two pieces, with no empty third.
    do {
        char piece[SLOTLOG_TEXT_CAPACITY];
        size_t count = length - offset;
        if (count > SLOTLOG_TEXT_WIDTH) count = SLOTLOG_TEXT_WIDTH;
        memcpy(piece, line + offset, count);
        piece[count] = '\0';
        uint32_t result =
            WriteRecord(target->moduleName, target->moduleMaximum, target->sourceFile,
                        target->sourceMaximum, target->sourceLine, piece, sizeof piece, firstPiece);
        if (result != 0) return result;
        firstPiece = 0;
        offset += count;
    } while (offset < length);
    return 0;
}

void HoldLine(HeldLines* held, const char* line, uint32_t firstPiece) {
    if (held->count >= REPORT_HELD_LINES) return;  // cannot happen: see REPORT_HELD_LINES
    // The text is copied because callers reuse their line buffer for the next line.
    FormatBounded(held->text[held->count], REPORT_LINE_CAPACITY, REPORT_LINE_CAPACITY, "%s", line);
    held->firstPiece[held->count] = firstPiece;
    ++held->count;
}

uint32_t WriteHeldLines(const ReportTarget* target, const HeldLines* held) {
    for (uint32_t i = 0; i < held->count; ++i) {
        uint32_t result = WriteReportLine(target, held->text[i], held->firstPiece[i]);
        if (result != 0) return result;
    }
    return 0;
}

uint32_t EmitReportLine(const ReportSink* sink, const char* line, uint32_t firstPiece) {
    if (sink->held != nullptr) {
        HoldLine(sink->held, line, firstPiece);
        // Holding reports success, so a write failure for this line shows up only in
        // WriteHeldLines.
        return 0;
    }
    return WriteReportLine(sink->target, line, firstPiece);
}

uint32_t ParseReportLine(const char* text, uint32_t length, ReportSettingParts* parts) {
    // Cleared first, so each kind other than REPORT_LINE_SETTING leaves null pointers and zero
    // lengths.
    memset(parts, 0, sizeof *parts);
    if (length == 0) return REPORT_LINE_OTHER;
    if (length == SLOTLOG_TEXT_WIDTH && text[0] == '=') {
        uint32_t at = 0;
        while (at < length && text[at] == '=') ++at;
        if (at == length) return REPORT_LINE_SEPARATOR;
    }
    if (length == sizeof kSessionText - 1 && memcmp(text, kSessionText, length) == 0) {
        return REPORT_LINE_SESSION;
    }
    // Tested before the setting form, which an error line with a colon at index 20 would also
    // match.
    if (text[0] == '*' && StartsWith(text, length, SLOTLOG_LOG_ERROR_MARK " ")) {
        return REPORT_LINE_ERROR;
    }
    // "Key                 :value", the key padded to its column.
    const uint32_t colon = kKeyWidth;
    if (length <= colon || text[colon] != ':' || text[0] == ' ') return REPORT_LINE_OTHER;
    uint32_t keyLength = colon;
    while (keyLength > 0 && text[keyLength - 1] == ' ') --keyLength;
    // These pointers lead into `text` and are not terminated; they last only as long as it does
    // and must be used with their lengths.
    parts->key = text;
    parts->keyLength = keyLength;
    parts->shown = text + colon + 1;
    parts->shownLength = length - colon - 1;
    const uint32_t mark = sizeof kDefaultMark - 1;
    // For "2000 (default)" the length drops from 14 to 4. A filter pattern ending in the mark's
    // text is not mistaken for one, since its closing quote comes last.
    if (parts->shownLength >= mark &&
        memcmp(parts->shown + parts->shownLength - mark, kDefaultMark, mark) == 0) {
        parts->shownLength -= mark;
        parts->isDefault = 1;
    }
    return REPORT_LINE_SETTING;
}
