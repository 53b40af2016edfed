// The caller macros, from C and from C++, as they reach the log file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_module.h"
#include "macro_calls.h"
#include "slotlog.h"
#include "support/test_environment.h"

const char* g_macroModule = nullptr;

namespace {

std::string Blanks(size_t count) { return std::string(count, ' '); }

std::vector<std::string> ExpectedColumns(const std::string& function) {
    std::string paramHead = Blanks(36 - function.size()) + function + " ";
    return {
        function,
        "Explicit",
        paramHead + "a=1 b=two",
        Blanks(43) + "n 7",
        Blanks(8) + "cache miss",
        "****ERROR   E42 disk full",
        "****ERROR   -42 open failed",
        paramHead + "no arguments",
    };
}

struct Unit {
    const char* language;
    void (*run)(const char*, MacroRun*);
};

const Unit kUnits[] = {{"C", macro_calls_c}, {"C++", macro_calls_cpp}};

TEST(CallerMacros, FillNameSourceAndLine) {
    for (const Unit& unit : kUnits) {
        SCOPED_TRACE(unit.language);
        TempFolder folder;
        std::string ini = folder.File("macros.ini");
        std::string log = folder.File("macros.log");
        WriteIni(ini, log);
        std::string name = UniqueModuleName("macros");
        g_macroModule = name.c_str();
        MacroRun run = {};
        unit.run(ini.c_str(), &run);
        ASSERT_EQ(0u, run.init);
        EXPECT_EQ(1, fnLOGEnabled(g_macroModule));
        EXPECT_EQ(log, fnLOGGetPath(g_macroModule));
        std::vector<std::string> expected = ExpectedColumns(run.function);
        std::vector<LogLine> lines = ReadLogLines(log);
        // The settings report of the session stands before the entries.
        ASSERT_LT(expected.size(), lines.size());
        lines.erase(lines.begin(), lines.end() - static_cast<long>(expected.size()));
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(expected[i]);
            EXPECT_EQ(0u, run.results[i]);
            EXPECT_EQ(Column(expected[i]), lines[i].text);
            char lineColumn[8];
            snprintf(lineColumn, sizeof lineColumn, "%05u", run.lines[i]);
            EXPECT_EQ(lineColumn, lines[i].prefix.substr(78, 5));
            // The source column holds a piece of __FILE__: its base name, or
            // its first 12 characters where the platform's separator is not
            // the one the compiler used.
            std::string source = lines[i].prefix.substr(65, 12);
            source.erase(0, source.find_first_not_of(' '));
            EXPECT_FALSE(source.empty());
            EXPECT_NE(std::string::npos, std::string(run.file).find(source));
        }
    }
}

}  // namespace
