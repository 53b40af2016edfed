#include "logfile/log_format.h"

#include <string.h>

#include "frame/counted_string.h"
#include "frame/report.h"

namespace {

// The array's own NUL matters: where 3 bytes of it are copied, the third one terminates the line.
const char kCrLf[] = "\r\n";
const char kWrappedAt[] = "Wrapped at: ";
const uint32_t kWrappedAtLength = sizeof kWrappedAt - 1;

const char kBanner[] =
    "slotlog trace log - every line is 200 bytes; while Wrapped at is not 0, the newest "
    "lines stand above the line of asterisks";
const char kColumnTitles[] =
    "  date      time       process      pid      tid      binary        source     line";

// The format pads the banner to 198 characters but does not cut it. A longer one would push the
// wrap marker away from byte 200, where ParseWrapMarker looks for it.
static_assert(sizeof kBanner - 1 <= SLOTLOG_SLOT_SIZE - 2, "banner must fit header line 1");
// BuildLogHeader right-aligns the CR LF after the titles in 117 characters, and 83 + 117 completes
// the 200 of the line.
static_assert(sizeof kColumnTitles - 1 == 83, "column titles are 83 characters");

// Letters a to z become A to Z; nothing else changes.
void UpperCase(char* text) {
    for (; *text != '\0'; ++text) {
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
    }
}

// The same set as isspace in the C locale, but independent of the current locale and well defined
// for negative char values.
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
        // The value is at most 4294967295 before this step, so ten times it plus a digit fits in
        // 64 bits however many digits follow.
        value = value * 10 + static_cast<uint64_t>(text[at] - '0');
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    // Decided before the sign is applied: a number out of range gives 4294967295 with a minus sign
    // too.
    if (overflow) return 0xFFFFFFFFu;
    uint32_t result = static_cast<uint32_t>(value);
    // A minus sign wraps modulo 2^32, so "-5" gives 4294967291.
    return negative ? 0u - result : result;
}

// A CR or LF that a caller's text or name brought into a line would end it
// early for every reader of the file: each becomes a blank.
void BlankLineBreaks(char* line) {
    // Stops before byte 198, so that the line's own CR LF survives. The line must already be
    // filled up to there.
    for (uint32_t at = 0; at < SLOTLOG_SLOT_SIZE - 2; ++at) {
        if (line[at] == '\r' || line[at] == '\n') line[at] = ' ';
    }
}

// The lines of a slot are laid out by hand, column by column, to the bytes
// the printf-style layouts give (see the header): those formatters spent
// two thirds of a line's own time padding the columns with blanks.

// `value` in `digits` decimal digits, with leading zeros.
char* PutDecimal(char* at, uint32_t value, uint32_t digits) {
    for (uint32_t i = digits; i > 0; --i) {
        at[i - 1] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return at + digits;
}

// 8 upper-case hexadecimal digits.
char* PutHex(char* at, uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 7; i >= 0; --i) {
        at[i] = kDigits[value & 0xF];
        value >>= 4;
    }
    return at + 8;
}

// A terminated text right-aligned in `width` characters (never longer than
// that here: the columns are cut to their width first), then one blank.
char* PutRightAligned(char* at, const char* text, uint32_t width) {
    size_t length = strlen(text);
    if (length > width) length = width;
    memset(at, ' ', width - length);
    memcpy(at + width - length, text, length);
    at[width] = ' ';
    return at + width + 1;
}

// The text column, left-aligned and padded, then CR LF and the terminator.
void PutTextColumn(char* at, const char* text, uint32_t textCapacity) {
    uint32_t length = CountedLength(text, textCapacity);
    if (length > SLOTLOG_TEXT_WIDTH) length = SLOTLOG_TEXT_WIDTH;
    if (length > 0) memcpy(at, text, length);
    memset(at + length, ' ', SLOTLOG_TEXT_WIDTH - length);
    memcpy(at + SLOTLOG_TEXT_WIDTH, kCrLf, 3);
}

}  // namespace

void BuildLogHeader(uint32_t marker, char* destination) {
    // The widths add up to four lines of 200: banner 198 + 2; marker 12 + 10 + 178, the last being
    // 176 blanks and CR LF; a blank line of 198 + 2; titles 83 + 117. A 32-bit marker has at most
    // 10 digits, so it cannot shift what follows.
    FormatBounded(destination, SLOTLOG_HEADER_CAPACITY, SLOTLOG_HEADER_CAPACITY,
                  "%-*s%s%s%*u%*s%*s%s%*s", 198, kBanner, kCrLf, kWrappedAt, 10, marker, 178,
                  kCrLf, 200, kCrLf, kColumnTitles, 117, kCrLf);
    char* rule = destination + 4 * SLOTLOG_SLOT_SIZE;
    memset(rule, '-', SLOTLOG_SLOT_SIZE - 2);
    memcpy(rule + SLOTLOG_SLOT_SIZE - 2, kCrLf, 3);
}

namespace {

// 198 characters without CR or LF, then CR LF.
bool IsWholeLine(const char* slot) {
    return memchr(slot, '\r', SLOTLOG_SLOT_SIZE - 2) == nullptr &&
           memchr(slot, '\n', SLOTLOG_SLOT_SIZE - 2) == nullptr &&
           memcmp(slot + SLOTLOG_SLOT_SIZE - 2, kCrLf, 2) == 0;
}

}  // namespace

uint32_t LooksLikeLogFile(const char* bytes, uint32_t length) {
    const uint32_t bannerLength = sizeof kBanner - 1;
    // The banner alone is enough, so a file whose marker line is damaged or cut off is still
    // recognised.
    if (length >= bannerLength && memcmp(bytes, kBanner, bannerLength) == 0) return 1;
    if (length < SLOTLOG_SLOT_SIZE) return 0;
    // A partial line at the end is not judged: of 450 bytes, the lines at 0 and 200 are tested and
    // the last 50 ignored.
    for (uint32_t line = 0; line + SLOTLOG_SLOT_SIZE <= length; line += SLOTLOG_SLOT_SIZE) {
        if (!IsWholeLine(bytes + line)) return 0;
    }
    return 1;
}

uint32_t IsZeroFilled(const char* bytes, uint32_t length) {
    if (length == 0) return 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (bytes[i] != '\0') return 0;
    }
    return 1;
}

uint32_t ParseWrapMarker(const char* header, uint32_t length, uint32_t* marker) {
    // On either failure *marker is left as it was, so a caller must not read it after a 0.
    if (length < SLOTLOG_HEADER_SIZE) return 0;
    // Validity rests on this label alone; neither the banner nor the digits are checked. A label
    // without digits behind it counts as a valid header with marker 0.
    if (memcmp(header + SLOTLOG_MARKER_OFFSET, kWrappedAt, kWrappedAtLength) != 0) return 0;
    uint32_t number = SLOTLOG_MARKER_OFFSET + kWrappedAtLength;
    *marker = ReadUnsigned(header + number, SLOTLOG_HEADER_SIZE - number);
    return 1;
}

void FormatTimeStampOf(const PlatformLocalTime* time, char* destination) {
    // "YY-MM-DD HH:MM:SS.cc": every field below 100.
    const uint32_t fields[] = {time->year % 100, time->month,  time->day,
                               time->hour,       time->minute, time->second,
                               time->milliseconds / 10};
    const char separators[] = "-- ::.";
    char* at = destination;
    for (uint32_t i = 0; i < 7; ++i) {
        at = PutDecimal(at, fields[i] % 100, 2);
        if (i < 6) *at++ = separators[i];
    }
    *at = '\0';
}

void FormatTimeStamp(char* destination) {
    PlatformLocalTime now;
    PlatformGetLocalTime(&now);
    FormatTimeStampOf(&now, destination);
}

void ShortBaseName(const char* path, uint32_t maximum, char* destination, uint32_t capacity) {
    // Without room for a terminator nothing can be written, and capacity - 1 below would wrap.
    if (capacity == 0) return;
    uint32_t length = CountedLength(path, maximum);
    // Walks back from the end to the last separator. A path that ends in one gives an empty name,
    // and a path without one is taken whole.
    uint32_t start = length;
    const char separator = PlatformPathSeparator();
    while (start > 0 && path[start - 1] != separator) --start;
    uint32_t count = length - start;
    // The beginning of the name is kept: "transaction_server" becomes "transaction_". The column
    // format pads but does not cut, so this limit keeps the later columns in place.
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

    // The time stamp, process, pid, tid, module, source and line columns,
    // each behind one blank, then the text column.
    char* at = destination;
    memcpy(at, stamp, SLOTLOG_STAMP_WIDTH);
    at[SLOTLOG_STAMP_WIDTH] = ' ';
    at += SLOTLOG_STAMP_WIDTH + 1;
    at = PutRightAligned(at, process, SLOTLOG_COLUMN_WIDTH);
    at = PutHex(at, PlatformProcessId());
    *at++ = ' ';
    at = PutHex(at, PlatformThreadId());
    *at++ = ' ';
    at = PutRightAligned(at, module, SLOTLOG_COLUMN_WIDTH);
    at = PutRightAligned(at, source, SLOTLOG_COLUMN_WIDTH);
    at = PutDecimal(at, sourceLine, 5);
    *at++ = ' ';
    PutTextColumn(at, text, textCapacity);
    BlankLineBreaks(destination);
}

void BuildContinuationLine(const char* text, uint32_t textCapacity, char* destination) {
    memset(destination, ' ', SLOTLOG_PREFIX_WIDTH);
    PutTextColumn(destination + SLOTLOG_PREFIX_WIDTH, text, textCapacity);
    BlankLineBreaks(destination);
}

void BuildSeparatorLine(char* destination) {
    memset(destination, '*', SLOTLOG_SLOT_SIZE - 2);
    memcpy(destination + SLOTLOG_SLOT_SIZE - 2, kCrLf, 3);
}

namespace {

// Where the columns of a first line start, in the order the first-line
// format above lays them out, each behind one blank.
constexpr uint32_t kProcessAt = SLOTLOG_STAMP_WIDTH + 1;
constexpr uint32_t kProcessIdAt = kProcessAt + SLOTLOG_COLUMN_WIDTH + 1;
constexpr uint32_t kIdWidth = 8;
constexpr uint32_t kThreadIdAt = kProcessIdAt + kIdWidth + 1;
constexpr uint32_t kModuleAt = kThreadIdAt + kIdWidth + 1;
constexpr uint32_t kSourceAt = kModuleAt + SLOTLOG_COLUMN_WIDTH + 1;
constexpr uint32_t kSourceLineAt = kSourceAt + SLOTLOG_COLUMN_WIDTH + 1;
constexpr uint32_t kSourceLineWidth = 5;
static_assert(kSourceLineAt + kSourceLineWidth + 1 == SLOTLOG_PREFIX_WIDTH,
              "the columns fill the prefix");

// With the present widths these are bytes 20, 33, 42, 51, 64, 77 and 83.
const uint32_t kGaps[] = {kProcessAt - 1,  kProcessIdAt - 1,  kThreadIdAt - 1, kModuleAt - 1,
                          kSourceAt - 1,   kSourceLineAt - 1, SLOTLOG_PREFIX_WIDTH - 1};

// Copied with memcpy because the text may start at any address, where a direct 64-bit load could
// be misaligned.
uint64_t Word(const char* bytes) {
    uint64_t word;
    memcpy(&word, bytes, 8);
    return word;
}

// Multiplying this by a byte value repeats the value in all eight bytes; kHighs picks the top bit
// of each byte.
const uint64_t kOnes = 0x0101010101010101ull;
const uint64_t kHighs = 0x8080808080808080ull;

// 1 when all `length` bytes are `c`, compared eight at a time.
bool AllBytes(const char* text, uint32_t length, char c) {
    uint64_t eight = kOnes * static_cast<unsigned char>(c);
    uint32_t at = 0;
    for (; at + 8 <= length; at += 8) {
        if (Word(text + at) != eight) return false;
    }
    for (; at < length; ++at) {
        if (text[at] != c) return false;
    }
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A right-aligned column: its text without the blanks on the left.
void TakeColumn(const char* column, const char** text, uint32_t* length) {
    // The eight-byte look stays inside the 12-byte column. An all-blank column ends with length 0.
    uint32_t at = Word(column) == ' ' * kOnes ? 8 : 0;  // most names are short
    while (at < SLOTLOG_COLUMN_WIDTH && column[at] == ' ') ++at;
    *text = column + at;
    *length = SLOTLOG_COLUMN_WIDTH - at;
}

// Eight upper-case hexadecimal digits, as the first-line format prints ids.
bool ReadId(const char* digits, uint32_t* value) {
    uint32_t result = 0;
    uint32_t bad = 0;
    for (uint32_t i = 0; i < kIdWidth; ++i) {
        unsigned char c = static_cast<unsigned char>(digits[i]);
        // The subtractions are unsigned, so a character below the range wraps to a large number
        // and fails the comparison. 'A' (65) gives 10; 'a' (97) fits neither range and gives 16.
        uint32_t digit = c - 48u < 10u ? c - 48u : c - 65u < 6u ? c - 55u : 16u;
        // Only the value 16 has bit 4 set, so one wrong character marks the whole id as bad
        // without a branch to leave the loop.
        bad |= digit >> 4;
        result = result << 4 | (digit & 15);
    }
    *value = result;
    return bad == 0;
}

bool HasLineEnd(const char* slot) {
    return slot[SLOTLOG_LINE_CONTENT] == '\r' && slot[SLOTLOG_LINE_CONTENT + 1] == '\n';
}

uint32_t Unparsable(const char* slot, uint32_t fault, LogLineFields* fields) {
    fields->text = slot;
    fields->textLength = LogSlotContentLength(slot);
    fields->fault = fault;
    return LOG_LINE_UNPARSABLE;
}

// Eight bytes as one word of the processor's byte order, at compile time.
constexpr uint64_t Pack(const char* bytes) {
    // Must give the same word that Word loads from these bytes at run time, hence the two byte
    // orders below.
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        word |= uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * (7 - i));
#else
        word |= uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
#endif
    }
    return word;
}

// Where the separators of the time stamp stand in three overlapping pieces
// of eight bytes (at 0, 8 and 12), and what they are.
struct StampPiece {
    uint32_t at;
    uint64_t separators;
    uint64_t mask;
};
// Together the pieces cover bytes 0 to 19. The last starts at 12 instead of 16 so that its eight
// bytes end with the stamp; bytes 12 to 15 are simply tested twice.
constexpr StampPiece kStampPieces[] = {
    {0, Pack("\0\0-\0\0-\0\0"), Pack("\0\0\xFF\0\0\xFF\0\0")},
    {8, Pack(" \0\0:\0\0:\0"), Pack("\xFF\0\0\xFF\0\0\xFF\0")},
    {12, Pack("\0\0:\0\0.\0\0"), Pack("\0\0\xFF\0\0\xFF\0\0")},
};

// "YY-MM-DD HH:MM:SS.cc". Separators are put in place of digits before the
// digits are tested, so that no borrow runs from one byte into the next.
bool IsStamp(const char* stamp) {
    for (const StampPiece& piece : kStampPieces) {
        uint64_t word = Word(stamp + piece.at);
        if ((word & piece.mask) != piece.separators) return false;
        uint64_t digits = (word & ~piece.mask) | ('0' * kOnes & piece.mask);
        // A byte below '0' gets its top bit from the subtraction, one above '9' from the addition
        // ('9' gives 0x7F, ':' gives 0x80), and one from 0x80 up has it already. Ranges are not
        // checked: month 99 passes.
        if (((digits - '0' * kOnes) | (digits + 0x46 * kOnes) | digits) & kHighs) return false;
    }
    return true;
}

// Relies on ParseLogLine having ruled out zero bytes and a missing CR LF. The first failed check
// names the fault; an id read before it stays in the fields, so the returned kind decides whether
// they count.
uint32_t ParseFirstLine(const char* slot, LogLineFields* fields) {
    if (!IsStamp(slot)) return Unparsable(slot, LOG_LINE_FAULT_STAMP, fields);
    for (uint32_t gap : kGaps) {
        if (slot[gap] != ' ') return Unparsable(slot, LOG_LINE_FAULT_COLUMN_GAP, fields);
    }
    if (!ReadId(slot + kProcessIdAt, &fields->processId)) {
        return Unparsable(slot, LOG_LINE_FAULT_PROCESS_ID, fields);
    }
    if (!ReadId(slot + kThreadIdAt, &fields->threadId)) {
        return Unparsable(slot, LOG_LINE_FAULT_THREAD_ID, fields);
    }
    uint32_t line = 0;
    for (uint32_t i = 0; i < kSourceLineWidth; ++i) {
        char c = slot[kSourceLineAt + i];
        if (!IsDigit(c)) return Unparsable(slot, LOG_LINE_FAULT_SOURCE_LINE, fields);
        line = line * 10 + static_cast<uint32_t>(c - '0');
    }
    fields->sourceLine = line;
    fields->stamp = slot;
    TakeColumn(slot + kProcessAt, &fields->process, &fields->processLength);
    TakeColumn(slot + kModuleAt, &fields->module, &fields->moduleLength);
    fields->moduleBlank = fields->moduleLength == 0;
    if (fields->moduleBlank) {
        fields->module = fields->process;
        fields->moduleLength = fields->processLength;
    }
    TakeColumn(slot + kSourceAt, &fields->source, &fields->sourceLength);
    fields->text = slot + SLOTLOG_PREFIX_WIDTH;
    fields->textLength = LogTrimmedLength(fields->text, SLOTLOG_TEXT_WIDTH);
    return LOG_LINE_FIRST;
}

}  // namespace

uint32_t LogTrimmedLength(const char* text, uint32_t length) {
    // Eight at a time: the text column is mostly padding. In the first
    // word that is not all blanks, its last other byte ends the text.
    while (length >= 8) {
        // XOR turns blanks into zero bytes, so a nonzero result means the word holds some other
        // character.
        uint64_t others = Word(text + length - 8) ^ (' ' * kOnes);
        if (others == 0) {
            length -= 8;
            continue;
        }
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // In little-endian order the last character is the top byte, so the leading zero bytes are
        // the trailing blanks. For "abc" and five blanks, 41 leading zero bits / 8 = 5, and 8 - 5
        // = 3.
        return length - static_cast<uint32_t>(__builtin_clzll(others)) / 8;
#else
        // In other byte orders, the loop below finds the end within these eight bytes.
        break;
#endif
    }
    while (length > 0 && text[length - 1] == ' ') --length;
    return length;
}

uint32_t ParseTimeStamp(const char* stamp, LogStamp* parts) {
    // A two-digit number every three characters.
    if (!IsStamp(stamp)) return 0;
    uint32_t numbers[7];
    for (uint32_t i = 0; i < 7; ++i) {
        // The numbers start at bytes 0, 3, 6 and so on to 18, each followed by one separator
        // except the last.
        const char* at = stamp + 3 * i;
        numbers[i] = static_cast<uint32_t>((at[0] - '0') * 10 + (at[1] - '0'));
    }
    parts->year = numbers[0];
    parts->month = numbers[1];
    parts->day = numbers[2];
    parts->hour = numbers[3];
    parts->minute = numbers[4];
    parts->second = numbers[5];
    parts->hundredths = numbers[6];
    return 1;
}

uint32_t LogIsSeparatorLine(const char* slot) {
    // The look at the first byte spares most other lines the full comparison.
    return slot[0] == '*' && AllBytes(slot, SLOTLOG_LINE_CONTENT, '*') && HasLineEnd(slot);
}

uint32_t LogSlotContentLength(const char* slot) {
    return LogTrimmedLength(slot, HasLineEnd(slot) ? uint32_t{SLOTLOG_LINE_CONTENT}
                                                   : uint32_t{SLOTLOG_SLOT_SIZE});
}

uint32_t ParseLogLine(const char* slot, LogLineFields* fields) {
    // Leaves fault at LOG_LINE_FAULT_NONE. A separator line sets nothing further, so its text
    // stays null with length 0.
    memset(fields, 0, sizeof *fields);
    // Tested before the line end, so a slot of NUL bytes is reported as a zero-byte fault and not
    // as a missing CR LF.
    if (memchr(slot, '\0', SLOTLOG_SLOT_SIZE) != nullptr) {
        return Unparsable(slot, LOG_LINE_FAULT_ZERO_BYTE, fields);
    }
    if (!HasLineEnd(slot)) return Unparsable(slot, LOG_LINE_FAULT_LINE_END, fields);
    // Tested before the first-line form, whose stamp check would reject the blanks. An empty
    // continuation, 198 blanks, is accepted with text length 0.
    if (slot[0] == ' ' && AllBytes(slot, SLOTLOG_PREFIX_WIDTH, ' ')) {
        fields->text = slot + SLOTLOG_PREFIX_WIDTH;
        fields->textLength = LogTrimmedLength(fields->text, SLOTLOG_TEXT_WIDTH);
        return LOG_LINE_CONTINUATION;
    }
    if (LogIsSeparatorLine(slot)) return LOG_LINE_SEPARATOR;
    return ParseFirstLine(slot, fields);
}
