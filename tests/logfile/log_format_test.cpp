/*
 * Tests the text layout of a log: the 1000-byte header, the 200-byte lines and the parser that
 * reads both back. Expected lines are put together from ProcessColumn, Hex8 and RightAligned and
 * compared at fixed byte positions, so moving a column means changing the numbers here too. The
 * later tests feed the builders' output to ParseLogLine, first as it is and then with single bytes
 * changed, to show that each kind of damage is named.
 */
#include <gtest/gtest.h>

#include <string>

#include "logfile/log_format.h"
#include "platform/platform.h"

namespace {

// The return reads `header` up to its terminating zero, so a size of 1000 also shows that the
// image holds no zero byte earlier.
std::string Header(uint32_t marker) {
    char header[SLOTLOG_HEADER_CAPACITY];
    BuildLogHeader(marker, header);
    return header;
}

TEST(LogFormat, HeaderImageHasFiveLinesOf200Bytes) {
    std::string header = Header(0);
    ASSERT_EQ(1000u, header.size());
    for (size_t line = 0; line < 5; ++line) {
        EXPECT_EQ("\r\n", header.substr(line * 200 + 198, 2)) << "line " << line + 1;
    }
    EXPECT_EQ(std::string::npos, header.substr(0, 198).find_first_of("\r\n"));
    EXPECT_NE(' ', header[0]);
    EXPECT_EQ("Wrapped at: " + std::string(9, ' ') + "0" + std::string(176, ' ') + "\r\n",
              header.substr(200, 200));
    EXPECT_EQ(std::string(198, ' ') + "\r\n", header.substr(400, 200));
    // The heading takes 83 characters, so "line" ends where the source line number of an entry
    // ends, and 115 blanks fill it up to the line end.
    EXPECT_EQ("  date      time       process      pid      tid      binary        source     line" +
                  std::string(115, ' ') + "\r\n",
              header.substr(600, 200));
    EXPECT_EQ(std::string(198, '-') + "\r\n", header.substr(800, 200));
    EXPECT_EQ(Header(0).substr(0, 200), Header(7).substr(0, 200));  // one banner for all
}

TEST(LogFormat, WrapMarkerField) {
    // The field starts at 200 + 12 = 212 and is 10 wide, just enough for 4294967295, so no marker
    // can change the header's length.
    const struct {
        uint32_t marker;
        const char* field;
    } cases[] = {
        {0, "         0"}, {57, "        57"}, {1234567890, "1234567890"}, {4294967295u, "4294967295"},
    };
    for (const auto& c : cases) {
        std::string header = Header(c.marker);
        EXPECT_EQ(c.field, header.substr(212, 10));
        EXPECT_EQ(1000u, header.size());
        uint32_t marker = 99;
        EXPECT_EQ(1u, ParseWrapMarker(header.data(), 1000, &marker));
        EXPECT_EQ(c.marker, marker);
    }
}

TEST(LogFormat, ReadsTheMarkerAsStrtoulDoes) {
    // Leading white space, even a line end, is skipped, reading stops at the first character that
    // is no digit, and too large a number becomes 4294967295. A field without digits gives 0 and
    // still counts as valid, because only the label decides about damage.
    const struct {
        const char* field;  // what follows "Wrapped at: "
        uint32_t marker;
        uint32_t valid;
    } cases[] = {
        {"        12  ", 12, 1},
        {"12abc", 12, 1},
        {"", 0, 1},
        {"abc", 0, 1},
        {"99999999999", 4294967295u, 1},
        {"  +7", 7, 1},
        {"\r\n  5", 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        std::string header = Header(0);
        std::string field = c.field;
        // 212 + 186 = 398, so the filled field stops right before the line end and the header
        // keeps its 1000 bytes.
        field.resize(186, ' ');
        header.replace(212, field.size(), field);
        uint32_t marker = 99;
        EXPECT_EQ(c.valid, ParseWrapMarker(header.data(), 1000, &marker));
        EXPECT_EQ(c.marker, marker);
    }
}

TEST(LogFormat, DamagedHeaders) {
    std::string edited = Header(3);
    edited[200] = 'w';
    std::string shifted = Header(3);
    // Every byte moves up by one, so the label is intact but starts at 201. It must not be
    // searched for.
    shifted.insert(0, " ");
    shifted.resize(1000);
    const std::string cases[] = {edited, shifted, Header(3).substr(0, 999), std::string()};
    for (const std::string& header : cases) {
        uint32_t marker = 99;
        EXPECT_EQ(0u, ParseWrapMarker(header.data(), static_cast<uint32_t>(header.size()), &marker));
    }
}

TEST(LogFormat, TimeStamp) {
    // Milliseconds are cut to hundredths and not rounded: 678 gives 67, 999 gives 99 and 9 gives
    // 00. Rounding 999 up would have to carry into the seconds.
    const struct {
        PlatformLocalTime time;
        const char* text;
    } cases[] = {
        {{2009, 1, 2, 3, 4, 5, 678}, "09-01-02 03:04:05.67"},
        {{2000, 12, 31, 23, 59, 59, 999}, "00-12-31 23:59:59.99"},
        {{2024, 2, 29, 0, 0, 0, 9}, "24-02-29 00:00:00.00"},
    };
    for (const auto& c : cases) {
        char stamp[1024];
        FormatTimeStampOf(&c.time, stamp);
        EXPECT_STREQ(c.text, stamp);
    }
    char now[1024];
    FormatTimeStamp(now);
    EXPECT_EQ(20u, std::string(now).size());
}

// Paths are built with this platform's separator; the other one is no
// separator at all.
TEST(LogFormat, ShortBaseName) {
    const std::string s(1, PlatformPathSeparator());
    const std::string other = s == "/" ? "\\" : "/";
    const struct {
        std::string path;
        uint32_t maximum;
        std::string base;
    } cases[] = {
        {"src" + s + "net" + s + "conn.c", 260, "conn.c"},
        {"C:" + s + "src" + s + "network" + s + "connection_manager.c", 260, "connection_m"},
        {"main.c", 260, "main.c"},
        {"lib" + other + "util" + other + "str.c", 260, "lib" + other + "util" + other + "str"},
        {"folder" + s, 260, ""},
        {"", 260, ""},
        {"abc" + s + "defgh", 6, "de"},  // only the first 6 characters count
        {"exactly12chr", 260, "exactly12chr"},
    };
    for (const auto& c : cases) {
        // The junk shows that an empty result is really written and not just left out.
        char base[1024] = "junk";
        ShortBaseName(c.path.c_str(), c.maximum, base, sizeof base);
        EXPECT_EQ(c.base, base) << c.path;
    }
    char base[1024] = "junk";
    ShortBaseName(nullptr, 260, base, sizeof base);
    EXPECT_STREQ("", base);
}

// What the process column should hold: this program's own name, cut to 12 characters by
// ShortBaseName and with a to z put in upper case.
std::string ProcessColumn() {
    char path[1024];
    PlatformExecutablePath(path, sizeof path);
    char base[1024];
    ShortBaseName(path, sizeof path, base, sizeof base);
    std::string column = base;
    for (char& c : column) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return column;
}

std::string Hex8(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%08X", value);
    return text;
}

// `text` must not be longer than `width`, because the subtraction is unsigned. The callers pass
// names already cut to 12.
std::string RightAligned(const std::string& text, size_t width) {
    return std::string(width - text.size(), ' ') + text;
}

TEST(LogFormat, FirstLineColumns) {
    // Names keep their first 12 characters, and only the module's are put in upper case. A line
    // number above 99999 becomes 00000 and not its last five digits: 4294967295 would otherwise
    // show 67295. Text past 114 characters is dropped.
    const struct {
        const char* module;
        const char* source;
        uint32_t line;
        std::string text;
        std::string moduleColumn;
        std::string sourceColumn;
        std::string lineColumn;
        std::string textColumn;
    } cases[] = {
        {"tool", "main.c", 7, "hello", "TOOL", "main.c", "00007", "hello"},
        {"MixedCase.dll", "a_very_long_source_name.cpp", 99999, "", "MIXEDCASE.DL",
         "a_very_long_", "99999", ""},
        {"m", "s.c", 100000, std::string(114, 'x'), "M", "s.c", "00000", std::string(114, 'x')},
        {"m", "s.c", 4294967295u, std::string(150, 'y'), "M", "s.c", "00000",
         std::string(114, 'y')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        char line[SLOTLOG_LINE_CAPACITY];
        BuildFirstLine(c.module, 260, c.source, 260, c.line, c.text.c_str(), 1024, line);
        std::string built = line;
        ASSERT_EQ(200u, built.size());
        // The stamp fills bytes 0 to 19, the process 21 to 32, the two ids 34 to 50, the module 52
        // to 63, the source 65 to 76, the line number 78 to 82 and the text 84 to 197.
        EXPECT_EQ(' ', built[20]);
        EXPECT_EQ(RightAligned(ProcessColumn(), 12), built.substr(21, 12));
        EXPECT_EQ(" " + Hex8(PlatformProcessId()) + " " + Hex8(PlatformThreadId()) + " ",
                  built.substr(33, 19));
        EXPECT_EQ(RightAligned(c.moduleColumn, 12), built.substr(52, 12));
        EXPECT_EQ(RightAligned(c.sourceColumn, 12), built.substr(65, 12));
        EXPECT_EQ(" " + c.lineColumn + " ", built.substr(64 + 13, 7));
        std::string text = c.textColumn;
        text.resize(114, ' ');
        EXPECT_EQ(text + "\r\n", built.substr(84));
    }
}

TEST(LogFormat, ModuleNamedAsTheProcessLeavesItsColumnBlank) {
    std::string process = ProcessColumn();
    std::string lower = process;
    for (char& c : lower) c = static_cast<char>(tolower(c));
    // The comparison ignores case and is made after the cut to 12 characters. The third name
    // relies on that cut to drop its suffix, so this program's name must fill all 12.
    const std::string same[] = {process, lower, lower + "-after-twelve"};
    for (const std::string& module : same) {
        char line[SLOTLOG_LINE_CAPACITY];
        BuildFirstLine(module.c_str(), 260, "x.c", 260, 1, "t", 1024, line);
        EXPECT_EQ(std::string(12, ' '), std::string(line).substr(52, 12)) << module;
    }
}

TEST(LogFormat, ContinuationAndSeparatorLines) {
    const struct {
        std::string text;
        uint32_t capacity;
        std::string column;
    } cases[] = {
        {"more", 1024, "more"},
        {"", 1024, ""},
        {std::string(200, 'z'), 1024, std::string(114, 'z')},
        {"abcdef", 3, "abc"},  // never read past the caller's buffer
    };
    for (const auto& c : cases) {
        char line[SLOTLOG_LINE_CAPACITY];
        BuildContinuationLine(c.text.c_str(), c.capacity, line);
        std::string column = c.column;
        column.resize(114, ' ');
        EXPECT_EQ(std::string(84, ' ') + column + "\r\n", std::string(line));
    }
    char separator[SLOTLOG_LINE_CAPACITY];
    BuildSeparatorLine(separator);
    EXPECT_EQ(std::string(198, '*') + "\r\n", std::string(separator));
}

// What the builders write, the parser takes apart again.
TEST(LogFormat, ParsesTheLinesItBuilds) {
    // Blanks at the end of a text cannot be told from padding and are lost, while those inside
    // stay. Control and non-ASCII bytes must come back unchanged.
    const struct {
        const char* module;
        const char* source;
        uint32_t line;
        std::string text;
        std::string module_;  // as parsed
        std::string text_;
    } cases[] = {
        {"tool", "main.c", 7, "hello  world  ", "TOOL", "hello  world"},
        {"a_long_module_name", "long_source_file.c", 99999, "", "A_LONG_MODUL", ""},
        {"m", "s.c", 123, std::string(114, 'x'), "M", std::string(114, 'x')},
        {"m", "s.c", 1, "\x1b]0;title\x07 \xc3\xa9", "M", "\x1b]0;title\x07 \xc3\xa9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        char line[SLOTLOG_LINE_CAPACITY];
        BuildFirstLine(c.module, 260, c.source, 260, c.line, c.text.c_str(), 1024, line);
        LogLineFields f;
        ASSERT_EQ(uint32_t{LOG_LINE_FIRST}, ParseLogLine(line, &f));
        EXPECT_EQ(std::string(line, 20), std::string(f.stamp, SLOTLOG_STAMP_WIDTH));
        EXPECT_EQ(ProcessColumn(), std::string(f.process, f.processLength));
        EXPECT_EQ(PlatformProcessId(), f.processId);
        EXPECT_EQ(PlatformThreadId(), f.threadId);
        EXPECT_EQ(c.module_, std::string(f.module, f.moduleLength));
        EXPECT_EQ(0u, f.moduleBlank);
        std::string source = c.source;
        EXPECT_EQ(source.substr(0, 12), std::string(f.source, f.sourceLength));
        EXPECT_EQ(c.line, f.sourceLine);
        EXPECT_EQ(c.text_, std::string(f.text, f.textLength));

        BuildContinuationLine(c.text.c_str(), 1024, line);
        // With the empty text the line is nothing but blanks and a line end, and it still has to
        // count as a continuation.
        ASSERT_EQ(uint32_t{LOG_LINE_CONTINUATION}, ParseLogLine(line, &f));
        EXPECT_EQ(c.text_, std::string(f.text, f.textLength));
    }
    // A blank module column stands for the process column's text.
    char line[SLOTLOG_LINE_CAPACITY];
    std::string process = ProcessColumn();
    BuildFirstLine(process.c_str(), 260, "x.c", 260, 1, "t", 1024, line);
    LogLineFields f;
    ASSERT_EQ(uint32_t{LOG_LINE_FIRST}, ParseLogLine(line, &f));
    // The parser fills in the process name, and the flag tells a reader that the column itself was
    // empty.
    EXPECT_EQ(1u, f.moduleBlank);
    EXPECT_EQ(process, std::string(f.module, f.moduleLength));
    BuildSeparatorLine(line);
    EXPECT_EQ(uint32_t{LOG_LINE_SEPARATOR}, ParseLogLine(line, &f));
}

TEST(LogFormat, SlotsThatDoNotParse) {
    char built[SLOTLOG_LINE_CAPACITY];
    BuildFirstLine("mod", 260, "src.c", 260, 42, "text", 1024, built);
    const std::string good(built, 200);
    // One change of a good first line each.
    const struct {
        // Position in the slot: 34 to 41 hold the process id, 43 to 50 the thread id and 78 to 82
        // the source line, with gaps at 33 and 83.
        size_t at;
        std::string bytes;
        uint32_t fault;
    } cases[] = {
        {198, "  ", LOG_LINE_FAULT_LINE_END},
        {199, "\r", LOG_LINE_FAULT_LINE_END},
        {100, std::string(1, '\0'), LOG_LINE_FAULT_ZERO_BYTE},
        {2, "/", LOG_LINE_FAULT_STAMP},
        {18, "x", LOG_LINE_FAULT_STAMP},
        {34, "a", LOG_LINE_FAULT_PROCESS_ID},  // lower case is not how ids are written
        {41, "G", LOG_LINE_FAULT_PROCESS_ID},
        {43, " ", LOG_LINE_FAULT_THREAD_ID},
        {80, "x", LOG_LINE_FAULT_SOURCE_LINE},
        {33, "0", LOG_LINE_FAULT_COLUMN_GAP},
        {83, "x", LOG_LINE_FAULT_COLUMN_GAP},
    };
    for (const auto& c : cases) {
        std::string slot = good;
        // Replaces as many bytes as it inserts, so the slot keeps its 200 bytes and just one rule
        // is broken.
        slot.replace(c.at, c.bytes.size(), c.bytes);
        LogLineFields f;
        EXPECT_EQ(uint32_t{LOG_LINE_UNPARSABLE}, ParseLogLine(slot.data(), &f)) << c.at;
        EXPECT_EQ(c.fault, f.fault) << c.at;
        // Kept whole for the reader: the content without padding and line end.
        size_t end = c.fault == LOG_LINE_FAULT_LINE_END ? 200 : 198;
        // If the last two bytes are no line end, they belong to the content: the case at 199 keeps
        // "\r\r" at the end of its text, while the blanks put in at 198 go with the padding.
        std::string content = slot.substr(0, end);
        content.erase(content.find_last_not_of(' ') + 1);
        EXPECT_EQ(content, std::string(f.text, f.textLength)) << c.at;
    }
    // 83 blanks and a character is no continuation line; 197 stars no separator.
    std::string almost = std::string(83, ' ') + "x" + std::string(114, ' ') + "\r\n";
    LogLineFields f;
    EXPECT_EQ(uint32_t{LOG_LINE_UNPARSABLE}, ParseLogLine(almost.data(), &f));
    // 197 stars, a blank and the line end are again 200 bytes, so the length cannot be what gives
    // it away.
    std::string stars = std::string(197, '*') + " \r\n";
    EXPECT_EQ(uint32_t{LOG_LINE_UNPARSABLE}, ParseLogLine(stars.data(), &f));
}

}  // namespace
