// From fnLOGInit to the last line: two modules in one process, started from
// their INI files, writing at once into one log file.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "entry_module.h"
#include "ring_check.h"
#include "slotlog.h"
#include "support/process.h"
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

// Checks the shared log after the writers `writers` (one character each)
// wrote kEntries entries: only whole lines of theirs, and when appending
// every line of every entry exactly once.
void ExpectWholeLines(const LogRun& run, const std::string& log, const std::string& writers) {
    RingContents contents = ReadTokenLog(log, !run.ring);
    EXPECT_TRUE(contents.faults.empty()) << contents.faults.front();
    if (run.ring) {
        EXPECT_EQ(40u, contents.slots);
        EXPECT_LE(contents.separators, 1u);
        EXPECT_EQ(contents.separators == 1 ? contents.separatorSlot : 0u,
                  static_cast<size_t>(contents.marker));
        return;
    }
    EXPECT_EQ(0u, contents.separators);
    EXPECT_EQ(writers.size() * kEntries, contents.lines.size());
    for (char writer : writers) {
        for (int n = 0; n < kEntries; ++n) EXPECT_EQ(3, contents.lines[Token(writer, n)]);
    }
}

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

        const std::string writers = "ABCDEF";
        std::vector<std::thread> threads;
        std::vector<uint32_t> results(writers.size(), 99);
        for (size_t i = 0; i < writers.size(); ++i) {
            threads.emplace_back([&, i] {
                results[i] = WriteTokenEntries(modules[i % modules.size()], writers[i], kEntries);
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (uint32_t result : results) EXPECT_EQ(0u, result);
        ExpectWholeLines(run, log, writers);
    }
}

TEST(EndToEnd, TwoProcessesOnOneFile) {
    for (const LogRun& run : kRuns) {
        SCOPED_TRACE(run.what);
        TempFolder folder;
        std::string log = folder.File("shared.log");
        const char* const writers[] = {"ABC", "DEF"};
        std::string go = folder.File("go");
        std::vector<ChildProcess> children(2);
        std::vector<std::string> ready;
        for (size_t i = 0; i < children.size(); ++i) {
            std::string ini = folder.File("process" + std::to_string(i) + ".ini");
            ready.push_back(folder.File("ready" + std::to_string(i)));
            WriteIni(ini, log, run.settings);
            ASSERT_TRUE(children[i].Start(HelperProgramPath("entry_writer_helper"),
                                          {ini, UniqueModuleName("process"), writers[i],
                                           std::to_string(kEntries), ready[i], go}));
        }
        // Both started: from here on they write at once.
        for (const std::string& started : ready) WaitForFile(started);
        WriteWholeFile(go, "");
        for (ChildProcess& child : children) EXPECT_EQ(0, child.Wait());
        ExpectWholeLines(run, log, std::string(writers[0]) + writers[1]);
    }
}

}  // namespace
