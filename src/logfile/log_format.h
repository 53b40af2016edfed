// The log file's geometry and the texts it is made of: header image, first
// and continuation lines, the wrap separator line, the time stamp and the
// short names of the prefix columns.
#ifndef SLOTLOG_LOGFILE_LOG_FORMAT_H
#define SLOTLOG_LOGFILE_LOG_FORMAT_H

#include <stdint.h>

#include "platform/platform.h"

enum : uint32_t {
    SLOTLOG_HEADER_SIZE = 1000,  // five header lines
    SLOTLOG_SLOT_SIZE = 200,     // every line, CR LF included
    SLOTLOG_PREFIX_WIDTH = 84,   // time stamp to source line and one blank
    SLOTLOG_TEXT_WIDTH = 114,    // the text column
    SLOTLOG_COLUMN_WIDTH = 12,   // process, module and source columns
    // Slots whose bytes all lie below 4 GiB: slot n starts at
    // (n - 1) * 200 + 1000.
    SLOTLOG_MAX_SLOTS = 21474831,
    // A file this long or longer appends nothing more: the ring closes.
    SLOTLOG_RING_LIMIT = 0xFFFFFF37u,
    SLOTLOG_MARKER_OFFSET = 200,  // "Wrapped at: " and the marker
};

// Buffer sizes for the builders below.
enum : uint32_t {
    SLOTLOG_HEADER_CAPACITY = SLOTLOG_HEADER_SIZE + 1,
    SLOTLOG_LINE_CAPACITY = 1024,  // a line, or a line and the separator line
};

// The 1000-character header image with this wrap marker, terminated.
void BuildLogHeader(uint32_t marker, char* destination /* SLOTLOG_HEADER_CAPACITY */);

// 1 when the 1000 bytes of `header` hold a valid header, with its wrap marker
// stored; 0 for a damaged header.
uint32_t ParseWrapMarker(const char* header, uint32_t length, uint32_t* marker);

// 1 when the first `length` bytes of a file (at most the 1000 of the header
// block) without a valid header are still recognisably a log file of this
// format, one that may be emptied and started afresh: they begin with the
// banner text of header line 1, or they hold at least one whole 200-byte
// line and every whole line among them is 198 characters without CR or LF
// and then CR LF. An empty file is a new file, not a damaged one, and is
// not asked about here.
uint32_t LooksLikeLogFile(const char* bytes, uint32_t length);

// "YY-MM-DD HH:MM:SS.cc" of the given time, or of the current local time.
void FormatTimeStampOf(const PlatformLocalTime* time, char* destination /* >= 21 */);
void FormatTimeStamp(char* destination /* >= 21 */);

// The part of the path after its last separator, cut to 12 characters.
void ShortBaseName(const char* path, uint32_t maximum, char* destination, uint32_t capacity);

// A first line with the full prefix, 200 characters and terminated. The text
// is taken up to its terminator, at most `textCapacity` characters, and cut
// to the 114 characters of the text column. A CR or LF in any column becomes
// a blank, so that the line's only line end is its own CR LF.
void BuildFirstLine(const char* moduleName, uint32_t moduleMaximum, const char* sourceFile,
                    uint32_t sourceMaximum, uint32_t sourceLine, const char* text,
                    uint32_t textCapacity, char* destination /* SLOTLOG_LINE_CAPACITY */);

// A continuation line: 84 blanks, the text column, CR LF; CR and LF in the
// text become blanks.
void BuildContinuationLine(const char* text, uint32_t textCapacity,
                           char* destination /* SLOTLOG_LINE_CAPACITY */);

// Writes the wrap separator line (198 '*' and CR LF) at `destination`,
// terminated.
void BuildSeparatorLine(char* destination /* >= 201 */);

#endif  // SLOTLOG_LOGFILE_LOG_FORMAT_H
