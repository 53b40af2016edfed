#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "log_census.h"
#include "log_test_module.h"
#include "platform/platform.h"
#include "support/debug_capture.h"
#include "support/process.h"
#include "support/test_environment.h"
#include "writer_load.h"

namespace {

const int kProcesses = 8;
const int kThreads = 4;
const int kLinesPerThread = 40;

// With a Timeout of the default 2000 ms, or more while this machine is slow:
// no writer may starve that long.
void RunWriters(const TempFolder& folder, const std::string& log, uint32_t maxLines) {
    const WriterLoad load = {kProcesses, kThreads, kLinesPerThread, maxLines};
    LoadResult result = RunLoad(folder, log, load, LoadTimeoutMs(folder, load));
    EXPECT_EQ(0, result.badExits);
    EXPECT_EQ(0, result.failed);
}

TEST(LogConcurrency, ProcessesAndThreadsAppendEveryLineOnce) {
    TempFolder folder;
    std::string log = folder.File("shared.log");
    RunWriters(folder, log, 0);
    std::string content = ReadWholeFile(log);
    const size_t total = kProcesses * kThreads * kLinesPerThread;
    EXPECT_EQ(kHeaderSize + total * kSlotSize, content.size());
    EXPECT_EQ(0, MarkerOf(content));
    Census census = TakeCensus(content);
    EXPECT_TRUE(census.broken.empty());
    EXPECT_TRUE(census.separators.empty());
    EXPECT_EQ(static_cast<size_t>(kProcesses * kThreads), census.linesByWriter.size());
    for (auto& [writer, numbers] : census.linesByWriter) {
        // One writer's lines are one thread's calls in order.
        std::vector<int> expected(kLinesPerThread);
        for (int i = 0; i < kLinesPerThread; ++i) expected[i] = i;
        EXPECT_EQ(expected, numbers) << writer;
    }
}

TEST(LogConcurrency, ProcessesAndThreadsShareOneWrappedRing) {
    TempFolder folder;
    std::string log = folder.File("ring.log");
    const size_t ring = 97;
    RunWriters(folder, log, ring);
    std::string content = ReadWholeFile(log);
    EXPECT_EQ(kHeaderSize + ring * kSlotSize, content.size());
    Census census = TakeCensus(content);
    EXPECT_TRUE(census.broken.empty());
    long long marker = MarkerOf(content);
    if (marker > 0) {
        EXPECT_EQ(std::vector<size_t>{static_cast<size_t>(marker)}, census.separators);
    } else {
        EXPECT_EQ(0, marker);
        EXPECT_TRUE(census.separators.empty());
    }
    size_t lines = 0;
    for (auto& [writer, numbers] : census.linesByWriter) {
        std::set<int> unique(numbers.begin(), numbers.end());
        EXPECT_EQ(unique.size(), numbers.size()) << writer << " has a line twice";
        lines += numbers.size();
    }
    EXPECT_EQ(ring - census.separators.size(), lines);
}

TEST(LogConcurrency, ThreadsOfOneProcess) {
    TempFolder folder;
    ModuleOptions options;
    options.maxLines = 13;
    options.timeout = 2000;
    TestModule module(folder.File("threads.log"), options);
    std::vector<std::thread> threads;
    std::vector<uint32_t> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLinesPerThread; ++i) {
                if (module.Write("w0." + std::to_string(t) + " " + std::to_string(i)) != 0) {
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(std::vector<uint32_t>(kThreads, 0), failures);
    std::string content = ReadWholeFile(module.Path());
    EXPECT_EQ(kHeaderSize + 13 * kSlotSize, content.size());
    Census census = TakeCensus(content);
    EXPECT_TRUE(census.broken.empty());
    EXPECT_LE(census.separators.size(), 1u);
}

// Modules starting at the same moment on a file that does not exist yet,
// in folders that do not exist yet, all start, round after round, and no
// one takes the new file for a damaged one: whoever finds it still empty
// under the lock gives it its header.
TEST(LogConcurrency, ManyProcessesStartOnAMissingFile) {
    DebugCapture capture(DebugCapture::kEverySender);
    ASSERT_TRUE(capture.Active());
    const int rounds = 8;
    const int starters = 16;
    std::string separator(1, PlatformPathSeparator());
    std::vector<std::string> logs;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempFolder folder;
        std::string log =
            folder.File("new" + separator + "deeper" + separator + "start.log");
        std::string go = folder.File("go");
        std::vector<ChildProcess> children(starters);
        for (ChildProcess& child : children) {
            ASSERT_TRUE(child.Start(HelperProgramPath("log_writer_helper"), {"start", log, go}));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        WriteWholeFile(go, "");
        for (ChildProcess& child : children) EXPECT_EQ(0, child.Wait());
        std::string content = ReadWholeFile(log);
        EXPECT_EQ(FreshHeader(), content.substr(0, kHeaderSize));
        EXPECT_EQ(kHeaderSize + starters * kSlotSize, content.size());
        logs.push_back(log);
    }
    // Every report has come in by now, also one sent just before its
    // process ended.
    for (const std::string& text : capture.Strings(300)) {
        for (const std::string& log : logs) EXPECT_EQ(std::string::npos, text.find(log)) << text;
    }
}

}  // namespace
