// Each operation's lines, checked against the bytes of the log file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "entry_module.h"
#include "slotlog.h"

namespace {

using Call = std::function<uint32_t(const char* module)>;

// Larger than the length of each text passed with it, so the maximum never shortens those texts
// and the cases show the column rules alone.
const uint32_t kWhole = 1024;

std::string Blanks(size_t count) { return std::string(count, ' '); }

// The same call with the tests' source file and line.
uint32_t Function(const char* m, const char* name, uint32_t maximum) {
    // The maximum limits how much of the name is read, before the column does: "OpenSocket" with 4
    // gives "Open", while a 40 character name with 260 is still cut to its first 32.
    return fnLOGFunction(m, 260, kSourceFile, 260, kSourceLine, name, maximum);
}
// Comments stand behind 8 blanks, which leaves 106 of the 114 text columns. A maximum of 150 on
// 300 characters therefore gives lines of 106 and 44, and a null or empty text or a maximum of 0
// still gives one blank line.
uint32_t Comment(const char* m, const char* text, uint32_t maximum) {
    return fnLOGComment(m, 260, kSourceFile, 260, kSourceLine, text, maximum);
}
// The code is right-aligned in five columns behind "****ERROR " and followed by a blank, so the
// message starts after 10 + 5 + 1 = 16 characters and has 98 left on each line: 200 characters
// make 98, 98 and 4.
uint32_t Error(const char* m, const char* code, uint32_t codeMaximum, const char* message,
               uint32_t maximum) {
    return fnLOGErr(m, 260, kSourceFile, 260, kSourceLine, code, codeMaximum, message, maximum);
}
// The number fills the same five columns as an error code. A longer one keeps its first five
// characters, sign included: 123456 shows as 12345 and -2147483648 as -2147.
uint32_t NumError(const char* m, int32_t number, const char* message) {
    return fnLOGNumErr(m, 260, kSourceFile, 260, kSourceLine, number, message, kWhole);
}

// A text split into pieces of `width`, each behind `laterHead` but the first.
std::vector<std::string> Split(const std::string& firstHead, const std::string& laterHead,
                               const std::string& text, size_t width) {
    std::vector<std::string> lines;
    size_t at = 0;
    // The body runs before the test, so an empty text still yields one line, the first head alone.
    // A text of exactly `width` characters yields no empty second line, because `at` then equals
    // the size.
    do {
        lines.push_back((lines.empty() ? firstHead : laterHead) + text.substr(at, width));
        at += width;
    } while (at < text.size());
    return lines;
}

const std::string kName40 = "a_function_name_of_forty_characters_xyz0";
// Four blanks, the name right-aligned in 32 columns and one blank make 37 characters, which leaves
// 114 - 37 = 77 for the text. Later lines repeat the 37 as blanks.
const std::string kParamHead = Blanks(4 + 32 - 4) + "Open" + " ";
// The indent is 12 here instead of 4, so the head takes 45 characters and each line holds 69 of
// the value.
const std::string kVariableHead = Blanks(12 + 32 - 5) + "count" + " ";

// One operation and the lines it must produce: `columns` has one string per log line, so its size
// also checks where the text is broken.
struct LayoutCase {
    const char* what;
    Call call;
    std::vector<std::string> columns;  // text columns, before padding
};

// Must stay below kName40 and the two heads. Namespace constants of one source file are built in
// the order of their definition, and this table copies from them while it is built.
const LayoutCase kLayouts[] = {
    {"function name of 40 is cut to 32 from position 1",
     [](const char* m) { return Function(m, kName40.c_str(), 260); },
     {kName40.substr(0, 32)}},
    {"function name within its maximum",
     [](const char* m) { return Function(m, "OpenSocket", 4); },
     {"Open"}},
    {"null function name", [](const char* m) { return Function(m, nullptr, 260); }, {""}},
    {"parameters of Open",
     [](const char* m) {
         // The expected head is written out here and not taken from kParamHead, which the longer
         // cases rely on.
         return fnLOGFunctionParam(m, 260, kSourceFile, 260, kSourceLine, "Open", 260, "a=%d",
                                   1);
     },
     {Blanks(4) + Blanks(28) + "Open a=1"}},
    {"parameter text of 77 characters: one line",
     [](const char* m) {
         return fnLOGFunctionParam(m, 260, kSourceFile, 260, kSourceLine, "Open", 260, "%s",
                                   Counted(77).c_str());
     },
     Split(kParamHead, Blanks(37), Counted(77), 77)},
    {"parameter text of 78 characters: two lines",
     [](const char* m) {
         // One character over the 77 that fit, so the second line is 37 blanks and a single
         // character.
         return fnLOGFunctionParam(m, 260, kSourceFile, 260, kSourceLine, "Open", 260, "%s",
                                   Counted(78).c_str());
     },
     Split(kParamHead, Blanks(37), Counted(78), 77)},
    {"parameter text of 1023 characters: 14 lines",
     [](const char* m) {
         // 13 full lines hold 13 * 77 = 1001 characters, and the 14th holds the remaining 22.
         return fnLOGFunctionParam(m, 260, kSourceFile, 260, kSourceLine, "Open", 260, "%s",
                                   Counted(1023).c_str());
     },
     Split(kParamHead, Blanks(37), Counted(1023), 77)},
    {"parameter text of 2000 characters is cut after 1023",
     [](const char* m) {
         // Each argument alone is below the limit and only their sum is above it, so this shows
         // that the cut applies to the formatted text and not to an argument.
         return fnLOGFunctionParam(m, 260, kSourceFile, 260, kSourceLine, "Open", 260, "%s%s",
                                   Counted(1000).c_str(), Counted(1000).c_str());
     },
     Split(kParamHead, Blanks(37), (Counted(1000) + Counted(1000)).substr(0, 1023), 77)},
    {"function name of 40 fills the name column with its first 32",
     [](const char* m) {
         return fnLOGFunctionParam(m, 260, kSourceFile, 260, kSourceLine, kName40.c_str(), 260,
                                   "x");
     },
     {Blanks(4) + kName40.substr(0, 32) + " x"}},
    {"null format: the head alone",
     [](const char* m) {
         return fnLOGFunctionParam(m, 260, kSourceFile, 260, kSourceLine, "Open", 260, nullptr);
     },
     {kParamHead}},
    {"variable count",
     [](const char* m) {
         return fnLOGVariable(m, 260, kSourceFile, 260, kSourceLine, "count", 260, "%d", 7);
     },
     {Blanks(39) + "count 7"}},
    {"value text of 1023 characters: 15 lines",
     [](const char* m) {
         return fnLOGVariable(m, 260, kSourceFile, 260, kSourceLine, "count", 260, "%s",
                              Counted(1023).c_str());
     },
     Split(kVariableHead, Blanks(45), Counted(1023), 69)},
    {"value text over 1023 characters is cut after 1023",
     [](const char* m) {
         // The conversion gives 1499 blanks and then the 7. The cut after 1023 loses the digit, so
         // 15 lines without a visible value are expected.
         return fnLOGVariable(m, 260, kSourceFile, 260, kSourceLine, "count", 260, "%1500d", 7);
     },
     Split(kVariableHead, Blanks(45), Blanks(1023), 69)},
    {"variable name within its maximum",
     [](const char* m) {
         return fnLOGVariable(m, 260, kSourceFile, 260, kSourceLine, "counter", 5, "%s", "7");
     },
     {Blanks(39) + "count 7"}},
    {"comment of 106 characters: one line",
     [](const char* m) { return Comment(m, Counted(106).c_str(), kWhole); },
     Split(Blanks(8), Blanks(8), Counted(106), 106)},
    {"comment of 107 characters: two lines",
     [](const char* m) { return Comment(m, Counted(107).c_str(), kWhole); },
     Split(Blanks(8), Blanks(8), Counted(107), 106)},
    {"empty comment", [](const char* m) { return Comment(m, "", kWhole); }, {""}},
    {"null comment", [](const char* m) { return Comment(m, nullptr, kWhole); }, {""}},
    {"comment with maximum 0", [](const char* m) { return Comment(m, "text", 0); }, {""}},
    {"comment of 300 with maximum 150: 106 and 44 characters",
     [](const char* m) { return Comment(m, Counted(300).c_str(), 150); },
     Split(Blanks(8), Blanks(8), Counted(150), 106)},
    {"comment of 3000 characters has no limit of its own",
     [](const char* m) { return Comment(m, Counted(3000).c_str(), 0xFFFFFFFFu); },
     Split(Blanks(8), Blanks(8), Counted(3000), 106)},
    {"comment keeps blanks and control characters",
     [](const char* m) { return Comment(m, " lead\ttab", kWhole); },
     {Blanks(8) + " lead\ttab"}},
    {"error E42",
     [](const char* m) { return Error(m, "E42", 260, "Disk full", kWhole); },
     {"****ERROR   E42 Disk full"}},
    {"error code cut to five",
     [](const char* m) { return Error(m, "ABCDEFG", 260, "x", kWhole); },
     {"****ERROR ABCDE x"}},
    {"empty error code", [](const char* m) { return Error(m, "", 260, "x", kWhole); },
     {"****ERROR       x"}},
    {"error message of 200 characters: 98, 98 and 4",
     [](const char* m) { return Error(m, "E1", 260, Counted(200).c_str(), kWhole); },
     Split("****ERROR    E1 ", Blanks(16), Counted(200), 98)},
    {"numbered error 5", [](const char* m) { return NumError(m, 5, "m"); },
     {"****ERROR     5 m"}},
    {"numbered error -42", [](const char* m) { return NumError(m, -42, "m"); },
     {"****ERROR   -42 m"}},
    {"numbered error 0", [](const char* m) { return NumError(m, 0, "m"); },
     {"****ERROR     0 m"}},
    {"numbered error 123456", [](const char* m) { return NumError(m, 123456, "m"); },
     {"****ERROR 12345 m"}},
    {"numbered error -2147483648",
     [](const char* m) { return NumError(m, INT32_MIN, Counted(99).c_str()); },
     Split("****ERROR -2147 ", Blanks(16), Counted(99), 98)},
};

TEST(EntryLayout, TextColumnsAndPrefixes) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.what);
        // A new module for each case, so that Lines() is compared with the entry of this case
        // alone.
        EntryModule module("layout");
        ASSERT_EQ(0u, c.call(module.Name()));
        std::vector<LogLine> lines = module.Lines();
        // Has to be an ASSERT: the loop below indexes `columns` by the line number and would run
        // past its end if the log held more lines.
        ASSERT_EQ(c.columns.size(), lines.size());
        // The name may have at most 12 characters, since 12 minus its length is computed unsigned
        // below and would wrap to a huge count.
        std::string moduleColumn = module.Name();
        for (char& ch : moduleColumn) ch = static_cast<char>(toupper(ch));
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE("line " + std::to_string(i + 1));
            EXPECT_EQ(Column(c.columns[i]), lines[i].text);
            EXPECT_EQ("\r\n", lines[i].end);
            if (i == 0) {
                // Module, source file and line reach the first line's prefix.
                EXPECT_EQ(Blanks(12 - moduleColumn.size()) + moduleColumn,
                          lines[i].prefix.substr(52, 12));
                // The 20 characters are a blank, the file name right-aligned in 12, a blank, the
                // line number in five digits and a blank. The three leading blanks are thus the
                // separator and two of padding.
                EXPECT_EQ(Blanks(3) + kSourceFile + " 00042 ", lines[i].prefix.substr(64, 20));
            } else {
                // Continuation lines leave the whole prefix blank, which is also how ReadTokenLog
                // tells them from first lines.
                EXPECT_EQ(Blanks(84), lines[i].prefix);
            }
        }
    }
}

}  // namespace
