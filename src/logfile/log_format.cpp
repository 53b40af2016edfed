#include "logfile/log_format.h"

#include <string.h>

#include "frame/counted_string.h"
#include "frame/report.h"

namespace {

const char kCrLf[] = "\r\n";
const char kWrappedAt[] = "Wrapped at: ";
const uint32_t kWrappedAtLength = sizeof kWrappedAt - 1;

const char kBanner[] =
    "slotlog trace log - every line is 200 bytes; while Wrapped at is not 0, the newest "
    "lines stand above the line of asterisks";
const char kColumnTitles[] =
    "  date      time       process      pid      tid      binary        source     line";

static_assert(sizeof kBanner - 1 <= SLOTLOG_SLOT_SIZE - 2, "banner must fit header line 1");
static_assert(sizeof kColumnTitles - 1 == 83, "column titles are 83 characters");

// Letters a to z become A to Z; nothing else changes.
void UpperCase(char* text) {
    for (; *text != '\0'; ++text) {
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
    }
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A base-10 number as strtoul reads one into an unsigned 32-bit value:
// leading white space and one sign, digits up to the first non-digit, no
// digits gives 0, and a value beyond the range gives 4294967295.
uint32_t ReadUnsigned(const char* text, uint32_t length) {
    uint32_t at = 0;
    while (at < length && IsSpace(text[at])) ++at;
    bool negative = false;
    if (at < length && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    uint64_t value = 0;
    bool overflow = false;
    for (; at < length && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + static_cast<uint64_t>(text[at] - '0');
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    if (overflow) return 0xFFFFFFFFu;
    uint32_t result = static_cast<uint32_t>(value);
    return negative ? 0u - result : result;
}

// A CR or LF that a caller's text or name brought into a line would end it
// early for every reader of the file: each becomes a blank.
void BlankLineBreaks(char* line) {
    for (uint32_t at = 0; at < SLOTLOG_SLOT_SIZE - 2; ++at) {
        if (line[at] == '\r' || line[at] == '\n') line[at] = ' ';
    }
}

}  // namespace

void BuildLogHeader(uint32_t marker, char* destination) {
    FormatBounded(destination, SLOTLOG_HEADER_CAPACITY, SLOTLOG_HEADER_CAPACITY,
                  "%-*s%s%s%*u%*s%*s%s%*s", 198, kBanner, kCrLf, kWrappedAt, 10, marker, 178,
                  kCrLf, 200, kCrLf, kColumnTitles, 117, kCrLf);
    char* rule = destination + 4 * SLOTLOG_SLOT_SIZE;
    memset(rule, '-', SLOTLOG_SLOT_SIZE - 2);
    memcpy(rule + SLOTLOG_SLOT_SIZE - 2, kCrLf, 3);
}

uint32_t LooksLikeLogFile(const char* bytes, uint32_t length) {
    const uint32_t bannerLength = sizeof kBanner - 1;
    if (length >= bannerLength && memcmp(bytes, kBanner, bannerLength) == 0) return 1;
    if (length < SLOTLOG_SLOT_SIZE) return 0;
    for (uint32_t line = 0; line + SLOTLOG_SLOT_SIZE <= length; line += SLOTLOG_SLOT_SIZE) {
        const char* content = bytes + line;
        if (memchr(content, '\r', SLOTLOG_SLOT_SIZE - 2) != nullptr ||
            memchr(content, '\n', SLOTLOG_SLOT_SIZE - 2) != nullptr ||
            memcmp(content + SLOTLOG_SLOT_SIZE - 2, kCrLf, 2) != 0) {
            return 0;
        }
    }
    return 1;
}

uint32_t ParseWrapMarker(const char* header, uint32_t length, uint32_t* marker) {
    if (length < SLOTLOG_HEADER_SIZE) return 0;
    if (memcmp(header + SLOTLOG_MARKER_OFFSET, kWrappedAt, kWrappedAtLength) != 0) return 0;
    uint32_t number = SLOTLOG_MARKER_OFFSET + kWrappedAtLength;
    *marker = ReadUnsigned(header + number, SLOTLOG_HEADER_SIZE - number);
    return 1;
}

void FormatTimeStampOf(const PlatformLocalTime* time, char* destination) {
    FormatBounded(destination, 21, 21, "%02d%s%02d%s%02d%s%02d%s%02d%s%02d%s%.2d",
                  static_cast<int>(time->year % 100), "-", static_cast<int>(time->month), "-",
                  static_cast<int>(time->day), " ", static_cast<int>(time->hour), ":",
                  static_cast<int>(time->minute), ":", static_cast<int>(time->second), ".",
                  static_cast<int>(time->milliseconds / 10));
}

void FormatTimeStamp(char* destination) {
    PlatformLocalTime now;
    PlatformGetLocalTime(&now);
    FormatTimeStampOf(&now, destination);
}

void ShortBaseName(const char* path, uint32_t maximum, char* destination, uint32_t capacity) {
    if (capacity == 0) return;
    uint32_t length = CountedLength(path, maximum);
    uint32_t start = length;
    const char separator = PlatformPathSeparator();
    while (start > 0 && path[start - 1] != separator) --start;
    uint32_t count = length - start;
    if (count > SLOTLOG_COLUMN_WIDTH) count = SLOTLOG_COLUMN_WIDTH;
    if (count > capacity - 1) count = capacity - 1;
    if (count > 0) memcpy(destination, path + start, count);
    destination[count] = '\0';
}

void BuildFirstLine(const char* moduleName, uint32_t moduleMaximum, const char* sourceFile,
                    uint32_t sourceMaximum, uint32_t sourceLine, const char* text,
                    uint32_t textCapacity, char* destination) {
    char processPath[SLOTLOG_TEXT_CAPACITY];
    char process[SLOTLOG_TEXT_CAPACITY];
    char module[SLOTLOG_TEXT_CAPACITY];
    char source[SLOTLOG_TEXT_CAPACITY];
    char stamp[SLOTLOG_TEXT_CAPACITY];

    if (PlatformExecutablePath(processPath, sizeof processPath) == 0) {
        memcpy(process, "???", 4);
    } else {
        ShortBaseName(processPath, sizeof processPath, process, sizeof process);
    }
    ShortBaseName(moduleName, moduleMaximum, module, sizeof module);
    UpperCase(process);
    UpperCase(module);
    if (strcmp(process, module) == 0) module[0] = '\0';
    ShortBaseName(sourceFile, sourceMaximum, source, sizeof source);
    if (sourceLine >= 100000) sourceLine = 0;
    FormatTimeStamp(stamp);

    int textLength = static_cast<int>(CountedLength(text, textCapacity));
    if (textLength > static_cast<int>(SLOTLOG_TEXT_WIDTH)) textLength = SLOTLOG_TEXT_WIDTH;
    FormatBounded(destination, SLOTLOG_LINE_CAPACITY, SLOTLOG_LINE_CAPACITY,
                  "%s%s%*s%s%08X%s%08X%s%*s%s%*s%s%0*d%s%-*.*s%s", stamp, " ", 12, process, " ",
                  PlatformProcessId(), " ", PlatformThreadId(), " ", 12, module, " ", 12, source,
                  " ", 5, static_cast<int>(sourceLine), " ", 114, textLength,
                  text != nullptr ? text : "", kCrLf);
    BlankLineBreaks(destination);
}

void BuildContinuationLine(const char* text, uint32_t textCapacity, char* destination) {
    int textLength = static_cast<int>(CountedLength(text, textCapacity));
    if (textLength > static_cast<int>(SLOTLOG_TEXT_WIDTH)) textLength = SLOTLOG_TEXT_WIDTH;
    FormatBounded(destination, SLOTLOG_LINE_CAPACITY, SLOTLOG_LINE_CAPACITY, "%*s%s%-*.*s%s", 83,
                  "", " ", 114, textLength, text != nullptr ? text : "", kCrLf);
    BlankLineBreaks(destination);
}

void BuildSeparatorLine(char* destination) {
    memset(destination, '*', SLOTLOG_SLOT_SIZE - 2);
    memcpy(destination + SLOTLOG_SLOT_SIZE - 2, kCrLf, 3);
}
