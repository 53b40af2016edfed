// Many processes on one log file for a while, with a Timeout that is the
// default unless this machine is slower at the moment: natively 16
// processes of 4 threads writing 1,000 lines each, plainly and in a wrapped
// ring of 1,000 lines; on Windows (under Wine) 16 processes of 8 threads
// writing 300 lines each, plainly and in a ring of 50 (writers killed at
// random moments are in kill_test.cpp). What must hold is read from the
// file and from what the writers said.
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
#include "writer_load.h"

namespace {

#if defined(_WIN32)
const WriterLoad kAppending = {16, 8, 300, 0};
const WriterLoad kRing = {16, 8, 300, 50};
#else
const WriterLoad kAppending = {16, 4, 1000, 0};
const WriterLoad kRing = {16, 4, 1000, 1000};
#endif

struct Load {
    LoadResult result;
    std::string content;  // the file afterwards
};

Load RunTimedLoad(const TempFolder& folder, const WriterLoad& load) {
    uint32_t timeout = LoadTimeoutMs(folder, load);
    std::string log = folder.File("load.log");
    Load run;
    run.result = RunLoad(folder, log, load, timeout);
    run.content = ReadWholeFile(log);
    std::cout << "lines " << load.processes * load.threads * load.lines << ", failed "
              << run.result.failed << ", longest call " << run.result.longestMs << " ms\n";
    EXPECT_EQ(0, run.result.badExits);
    return run;
}

TEST(LogLoad, SixteenProcessesAppendEveryLineOnce) {
    TempFolder folder;
    const WriterLoad& load = kAppending;
    Load run = RunTimedLoad(folder, load);
    EXPECT_EQ(0, run.result.failed);
    const size_t total = static_cast<size_t>(load.processes) * load.threads * load.lines;
    EXPECT_EQ(kHeaderSize + total * kSlotSize, run.content.size());
    EXPECT_EQ(0, MarkerOf(run.content));
    Census census = TakeCensus(run.content);
    EXPECT_TRUE(census.broken.empty()) << census.broken.size() << " torn slots";
    EXPECT_TRUE(census.separators.empty());
    EXPECT_EQ(static_cast<size_t>(load.processes * load.threads), census.linesByWriter.size());
    std::vector<int> all(load.lines);
    for (int i = 0; i < load.lines; ++i) all[i] = i;
    for (const auto& [writer, numbers] : census.linesByWriter) {
        EXPECT_EQ(all, numbers) << writer << ": a line lost, doubled or out of order";
    }
}

TEST(LogLoad, SixteenProcessesShareOneWrappedRing) {
    TempFolder folder;
    const WriterLoad& load = kRing;
    const size_t ring = load.maxLines;
    Load run = RunTimedLoad(folder, load);
    EXPECT_EQ(0, run.result.failed);
    EXPECT_EQ(kHeaderSize + ring * kSlotSize, run.content.size());
    Census census = TakeCensus(run.content);
    EXPECT_TRUE(census.broken.empty()) << census.broken.size() << " torn slots";
    long long marker = MarkerOf(run.content);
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
