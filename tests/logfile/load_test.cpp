// Many processes on one log file for a while: 16 processes of 4 threads
// writing 1,000 lines each with the default Timeout, plainly and in a
// wrapped ring (writers killed at random moments are in kill_test.cpp).
// What must hold is read from the file and from what the writers said.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log_census.h"
#include "log_test_module.h"
#include "support/process.h"
#include "support/test_environment.h"

namespace {

const int kProcesses = 16;
const int kThreads = 4;
const int kLines = 1000;
const char kTimeoutMs[] = "2000";  // a module's default

struct Load {
    long failed = 0;      // writes that returned an error
    long longestMs = 0;   // the longest WriteRecord call
    std::string content;  // the file afterwards
};

Load RunLoad(const TempFolder& folder, const std::string& maxLines) {
    Load load;
    std::string log = folder.File("load.log");
    std::vector<ChildProcess> children(kProcesses);
    for (int i = 0; i < kProcesses; ++i) {
        EXPECT_TRUE(children[i].Start(
            HelperProgramPath("log_writer_helper"),
            {"write", log, std::to_string(i), std::to_string(kThreads), std::to_string(kLines),
             "1", maxLines, kTimeoutMs, folder.File("report." + std::to_string(i))}));
    }
    for (ChildProcess& child : children) child.Wait();
    for (int i = 0; i < kProcesses; ++i) {
        std::ifstream report(folder.File("report." + std::to_string(i)));
        long failed = -1, longest = 0;
        report >> failed >> longest;
        EXPECT_GE(failed, 0) << "writer " << i << " gave no report";
        load.failed += failed < 0 ? kThreads * kLines : failed;
        if (longest > load.longestMs) load.longestMs = longest;
    }
    load.content = ReadWholeFile(log);
    std::cout << "lines " << kProcesses * kThreads * kLines << ", failed " << load.failed
              << ", longest call " << load.longestMs << " ms\n";
    return load;
}

TEST(LogLoad, SixteenProcessesAppendEveryLineOnce) {
    TempFolder folder;
    Load load = RunLoad(folder, "0");
    EXPECT_EQ(0, load.failed);
    const size_t total = kProcesses * kThreads * kLines;
    EXPECT_EQ(kHeaderSize + total * kSlotSize, load.content.size());
    EXPECT_EQ(0, MarkerOf(load.content));
    Census census = TakeCensus(load.content);
    EXPECT_TRUE(census.broken.empty()) << census.broken.size() << " torn slots";
    EXPECT_TRUE(census.separators.empty());
    EXPECT_EQ(static_cast<size_t>(kProcesses * kThreads), census.linesByWriter.size());
    std::vector<int> all(kLines);
    for (int i = 0; i < kLines; ++i) all[i] = i;
    for (const auto& [writer, numbers] : census.linesByWriter) {
        EXPECT_EQ(all, numbers) << writer << ": a line lost, doubled or out of order";
    }
}

TEST(LogLoad, SixteenProcessesShareOneWrappedRing) {
    TempFolder folder;
    const size_t ring = 1000;
    Load load = RunLoad(folder, std::to_string(ring));
    EXPECT_EQ(0, load.failed);
    EXPECT_EQ(kHeaderSize + ring * kSlotSize, load.content.size());
    Census census = TakeCensus(load.content);
    EXPECT_TRUE(census.broken.empty()) << census.broken.size() << " torn slots";
    long long marker = MarkerOf(load.content);
    if (marker > 0) {
        EXPECT_EQ(std::vector<size_t>{static_cast<size_t>(marker)}, census.separators);
    } else {
        EXPECT_EQ(0, marker);
        EXPECT_TRUE(census.separators.empty());
    }
    // The ring keeps each writer's newest lines: one run each, in order.
    EXPECT_EQ(std::vector<std::string>(), BrokenRuns(census));
    size_t lines = 0;
    for (const auto& entry : census.linesByWriter) lines += entry.second.size();
    EXPECT_EQ(ring - census.separators.size(), lines);
}

}  // namespace
