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

// Where slot `slot` (from 1) starts in the file.
inline uint64_t LogSlotOffset(uint32_t slot) {
    return static_cast<uint64_t>(slot - 1) * SLOTLOG_SLOT_SIZE + SLOTLOG_HEADER_SIZE;
}

// The whole slots of a file of `size` bytes (not capped at SLOTLOG_MAX_SLOTS).
inline uint64_t LogSlotCount(uint64_t size) {
    return size < SLOTLOG_HEADER_SIZE ? 0 : (size - SLOTLOG_HEADER_SIZE) / SLOTLOG_SLOT_SIZE;
}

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

// 1 when the `length` bytes are all NUL, as a crash or a torn write leaves a
// block of a file (0 for no bytes).
uint32_t IsZeroFilled(const char* bytes, uint32_t length);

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

// ---------------------------------------------------------------------------
// Reading lines back: the layouts above, taken apart.

enum : uint32_t {
    SLOTLOG_STAMP_WIDTH = 20,  // "YY-MM-DD HH:MM:SS.cc"
    SLOTLOG_LINE_CONTENT = SLOTLOG_SLOT_SIZE - 2,  // before CR LF
};

// What a 200-byte slot holds.
enum LogLineKind : uint32_t {
    LOG_LINE_FIRST = 0,         // the full prefix: an entry starts
    LOG_LINE_CONTINUATION = 1,  // 84 blanks: the entry before goes on
    LOG_LINE_SEPARATOR = 2,     // 198 '*': where the ring writes next
    LOG_LINE_UNPARSABLE = 3,    // anything else
};

// Why a slot is unparsable (LOG_LINE_FAULT_NONE for the other kinds).
enum LogLineFault : uint32_t {
    LOG_LINE_FAULT_NONE = 0,
    LOG_LINE_FAULT_LINE_END,     // not 198 characters and CR LF
    LOG_LINE_FAULT_ZERO_BYTE,    // a zero byte, which the library never writes
    LOG_LINE_FAULT_STAMP,        // no time stamp of the form YY-MM-DD HH:MM:SS.cc
    LOG_LINE_FAULT_PROCESS_ID,   // not 8 upper-case hexadecimal digits
    LOG_LINE_FAULT_THREAD_ID,
    LOG_LINE_FAULT_SOURCE_LINE,  // not 5 decimal digits
    LOG_LINE_FAULT_COLUMN_GAP,   // no blank between two columns
};

// The columns of a line, as pointers into the slot (nothing is
// terminated). For a first line every field is set; for the other kinds only
// `text`: a continuation's text column, or an unparsable slot's content.
// Texts lose the blanks that pad them: the process, module and source
// columns those on the left, the text those on the right.
struct LogLineFields {
    const char* stamp;  // SLOTLOG_STAMP_WIDTH characters
    const char* process;
    uint32_t processLength;
    uint32_t processId;
    uint32_t threadId;
    // The module column; when it is blank, the process column's text, which
    // it then repeats (moduleBlank 1).
    const char* module;
    uint32_t moduleLength;
    uint32_t moduleBlank;
    const char* source;
    uint32_t sourceLength;
    uint32_t sourceLine;
    const char* text;
    uint32_t textLength;
    uint32_t fault;  // a LogLineFault
};

// The length of a text without the blanks that pad it on the right.
uint32_t LogTrimmedLength(const char* text, uint32_t length);

// 1 when the slot holds the wrap separator line.
uint32_t LogIsSeparatorLine(const char* slot);

// The length of a slot's content: the line without CR LF (all 200 bytes
// when they are not there) and without the blanks that pad it.
uint32_t LogSlotContentLength(const char* slot);

// Takes the SLOTLOG_SLOT_SIZE bytes of a slot apart; returns its LogLineKind.
uint32_t ParseLogLine(const char* slot, LogLineFields* fields);

// The time stamp's parts; 1 when it is of the form YY-MM-DD HH:MM:SS.cc.
struct LogStamp {
    uint32_t year;  // 0 to 99
    uint32_t month, day, hour, minute, second, hundredths;
};
uint32_t ParseTimeStamp(const char* stamp /* SLOTLOG_STAMP_WIDTH */, LogStamp* parts);

#endif  // SLOTLOG_LOGFILE_LOG_FORMAT_H
