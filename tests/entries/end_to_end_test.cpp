// From fnLOGInit to the last line: two modules in one process, started from
// their INI files, writing at once into one log file.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "entry_module.h"
#include "ring_check.h"
#include "slotlog.h"
#include "support/test_environment.h"

namespace {

const int kThreadsPerModule = 3;
const int kEntries = 15;

struct LogRun {
    const char* what;
    const char* settings;  // INI lines beyond Enable and File
    bool ring;
};

const LogRun kRuns[] = {
    {"appending", "Timeout=20000\r\nWrapAtMax=no\r\n", false},
    {"ring of 40 lines", "Timeout=20000\r\nWrapAtMax=yes\r\nMaxLines=40\r\n", true},
};

TEST(EndToEnd, TwoModulesInOneProcess) {
    for (const LogRun& run : kRuns) {
        SCOPED_TRACE(run.what);
        TempFolder folder;
        std::string log = folder.File("shared.log");
        std::vector<std::string> modules = {UniqueModuleName("first"),
                                            UniqueModuleName("second")};
        for (size_t i = 0; i < modules.size(); ++i) {
            std::string ini = folder.File("module" + std::to_string(i) + ".ini");
            WriteIni(ini, log, run.settings);
            ASSERT_EQ(0u, fnLOGInit(modules[i].c_str(), 260, __FILE__, 260, __LINE__,
                                    ini.c_str(), 260));
        }

        std::vector<std::thread> threads;
        std::vector<uint32_t> results(modules.size() * kThreadsPerModule, 99);
        for (size_t i = 0; i < results.size(); ++i) {
            threads.emplace_back([&, i] {
                results[i] = WriteTokenEntries(modules[i % modules.size()],
                                               static_cast<char>('A' + i), kEntries);
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (uint32_t result : results) EXPECT_EQ(0u, result);

        RingContents contents = ReadTokenLog(log, !run.ring);
        EXPECT_TRUE(contents.faults.empty()) << contents.faults.front();
        if (run.ring) {
            EXPECT_EQ(40u, contents.slots);
            EXPECT_LE(contents.separators, 1u);
            EXPECT_EQ(contents.separators == 1 ? contents.separatorSlot : 0u,
                      static_cast<size_t>(contents.marker));
        } else {
            // Every line of every entry, once.
            EXPECT_EQ(0u, contents.separators);
            EXPECT_EQ(results.size() * kEntries, contents.lines.size());
            for (size_t i = 0; i < results.size(); ++i) {
                for (int n = 0; n < kEntries; ++n) {
                    EXPECT_EQ(3, contents.lines[Token(static_cast<char>('A' + i), n)]);
                }
            }
        }
    }
}

}  // namespace
