// Entries written by the library, read back from the file's bytes: each
// one's kind, name and own text as a viewer shows them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "input/entry_kind.h"
#include "entry_module.h"
#include "slotlog.h"

namespace {

const uint32_t kWhole = 1024;

struct KindCase {
    const char* what;
    std::function<uint32_t(const char* module)> call;
    EntryKindOfText kind;
    std::string name;
    std::string message;
};

std::string Repeat(const std::string& text, size_t times) {
    std::string out;
    while (times-- > 0) out += text;
    return out;
}

const std::string kName32 = "a_function_name_of_32_characters";
// Pieces cut where a blank falls at the edge of a line, and inside words.
const std::string kLongComment =
    "Starting the workers. This comment is long on purpose: a text that does not fit the 106 " +
    Repeat("characters ", 20) + "ends here";
const std::string kEdgeBlanks = Counted(104) + "   " + Counted(120) + "  ";

uint32_t Comment(const char* m, const std::string& text) {
    return fnLOGComment(m, 260, kSourceFile, 260, kSourceLine, text.c_str(), kWhole);
}

const KindCase kCases[] = {
    {"function", [](const char* m) { return fnLOGFunction(m, 260, kSourceFile, 260, 7, "Connect", 260); },
     KIND_FUNCTION, "Connect", "Connect"},
    {"function name cut to 32",
     [](const char* m) {
         return fnLOGFunction(m, 260, kSourceFile, 260, 7, (kName32 + "_and_more").c_str(), 260);
     },
     KIND_FUNCTION, kName32, kName32},
    {"params", [](const char* m) { return fnLOGFunctionParam(m, 260, kSourceFile, 260, 8, "Open", 260, "a=%d", 1); },
     KIND_PARAMS, "Open", "a=1"},
    {"params of a 32-character name over three lines",
     [](const char* m) {
         return fnLOGFunctionParam(m, 260, kSourceFile, 260, 8, kName32.c_str(), 260, "%s",
                                   Counted(200).c_str());
     },
     KIND_PARAMS, kName32, Counted(200)},
    {"variable", [](const char* m) { return fnLOGVariable(m, 260, kSourceFile, 260, 9, "count", 260, "%d", 7); },
     KIND_VARIABLE, "count", "7"},
    {"variable with a value of blanks and words over lines",
     [](const char* m) {
         return fnLOGVariable(m, 260, kSourceFile, 260, 9, "v", 260, "%s", kEdgeBlanks.c_str());
     },
     KIND_VARIABLE, "v", kEdgeBlanks.substr(0, kEdgeBlanks.size() - 2)},
    {"comment named by its first words", [](const char* m) { return Comment(m, kLongComment); },
     KIND_COMMENT, "Starting the workers. This", kLongComment},
    {"comment whose first piece ends in blanks", [](const char* m) { return Comment(m, kEdgeBlanks); },
     KIND_COMMENT, Counted(32), kEdgeBlanks.substr(0, kEdgeBlanks.size() - 2)},
    {"empty comment", [](const char* m) { return Comment(m, ""); }, KIND_COMMENT, "comment", ""},
    {"error with a code text",
     [](const char* m) { return fnLOGErr(m, 260, kSourceFile, 260, 10, "E42", 260, "Disk full", 260); },
     KIND_ERROR, "E42", "Disk full"},
    {"numbered error, cut to five",
     [](const char* m) { return fnLOGNumErr(m, 260, kSourceFile, 260, 11, 123456, "big", 260); },
     KIND_ERROR, "12345", "big"},
    {"error without a code, over three lines",
     [](const char* m) {
         return fnLOGErr(m, 260, kSourceFile, 260, 10, "", 260, Counted(200).c_str(), 260);
     },
     KIND_ERROR, "error", Counted(200)},
};

// The text columns of each entry of a file one thread wrote: a first line
// and the continuation lines behind it.
std::vector<std::vector<std::string>> EntriesOf(const std::vector<LogLine>& lines) {
    std::vector<std::vector<std::string>> entries;
    for (const LogLine& line : lines) {
        if (line.prefix != std::string(84, ' ') || entries.empty()) entries.emplace_back();
        entries.back().push_back(line.text);
    }
    return entries;
}

std::string WithoutTrailingBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

TEST(EntryKind, EveryEntryOperationIsReadBackAsWhatItWrote) {
    EntryModule module("kinds");
    for (const KindCase& c : kCases) ASSERT_EQ(0u, c.call(module.Name())) << c.what;
    const auto entries = EntriesOf(module.Lines());
    ASSERT_EQ(sizeof kCases / sizeof kCases[0], entries.size());
    for (size_t at = 0; at < entries.size(); ++at) {
        const KindCase& c = kCases[at];
        // A reader may hand over the columns whole or without their trailing blanks.
        for (bool trimmed : {false, true}) {
            std::vector<std::string> texts = entries[at];
            if (trimmed) {
                for (std::string& text : texts) text = WithoutTrailingBlanks(text);
            }
            const std::vector<std::string_view> views(texts.begin(), texts.end());
            const EntryParts parts = ReadEntryParts(views);
            EXPECT_STREQ(EntryKindName(c.kind), EntryKindName(parts.kind)) << c.what;
            EXPECT_EQ(c.name, parts.name) << c.what;
            EXPECT_EQ(c.message, parts.message) << c.what << (trimmed ? ", trimmed" : "");
        }
    }
}

TEST(EntryKind, SettingsReportOpensASession) {
    TempFolder folder;
    const std::string name = UniqueModuleName("session");
    const std::string ini = folder.File("session.INI");
    WriteIni(ini, folder.File("session.log"), "FilterFunctions=Open*\r\n");
    ASSERT_EQ(0u, fnLOGInit(name.c_str(), 260, "main.c", 260, 3, ini.c_str(), 260));
    const auto entries = EntriesOf(ReadLogLines(folder.File("session.log")));
    ASSERT_EQ(1u, entries.size());
    const std::vector<std::string_view> views(entries[0].begin(), entries[0].end());
    const EntryParts parts = ReadEntryParts(views);
    EXPECT_STREQ("session", EntryKindName(parts.kind));
    EXPECT_EQ("log session", parts.name);
    EXPECT_EQ(0u, parts.message.find("LOG initializing. Starting new log session\nTimeout"));
    EXPECT_NE(std::string::npos, parts.message.find("\nFilterFunctions     :\"Open*\"\n"));
}

// Texts the entry operations do not write, as a hand-edited file may hold.
TEST(EntryKind, TextsOutsideTheLayoutsKeepTheirWords) {
    const struct {
        const char* text;
        EntryKindOfText kind;
        const char* name;
    } cases[] = {
        {"  two blanks before", KIND_OTHER, "two blanks before"},
        {"     five blanks, then words", KIND_OTHER, "five blanks, then words"},
        {"*****ERROR no error mark", KIND_FUNCTION, "*****ERROR no error mark"},
        {"    two words  x", KIND_OTHER, "two words x"},
    };
    for (const auto& c : cases) {
        const EntryParts parts = ReadEntryParts({c.text});
        EXPECT_STREQ(EntryKindName(c.kind), EntryKindName(parts.kind)) << c.text;
        EXPECT_EQ(c.name, parts.name) << c.text;
    }
}

}  // namespace
