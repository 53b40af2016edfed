// Many processes on one log file for a while, with a Timeout that is the
// default unless this machine is slower at the moment: natively 16
// processes of 4 threads writing 1,000 lines each, plainly and in a wrapped
// ring of 1,000 lines; on Windows (under Wine) 16 processes of 8 threads
// writing 300 lines each, plainly and in a ring of 50. Natively, also
// writers killed at random moments, round after round. What must hold is
// read from the file and from what the writers said.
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

// Killing writers round after round takes hundreds of process starts, too
// slow under Wine: natively only.
#if !defined(_WIN32)

// What the writers of one kill run said they wrote: the lines whose
// WriteRecord returned 0, per writer.
std::map<std::string, std::vector<int>> ReadAcknowledged(const TempFolder& folder,
                                                         const std::vector<std::string>& files) {
    std::map<std::string, std::vector<int>> acknowledged;
    for (const std::string& file : files) {
        std::string content = ReadWholeFile(folder.File(file));
        // A writer killed in the middle of an acknowledgement leaves it cut.
        content.erase(content.rfind('\n') + 1);
        std::istringstream lines(content);
        std::string writer;
        int number;
        while (lines >> writer >> number) acknowledged[writer].push_back(number);
    }
    return acknowledged;
}

struct KillCase {
    const char* name;
    const char* maxLines;
    bool keepsEveryLine;  // false for a ring, which overwrites its oldest lines
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

class LogKill : public ::testing::TestWithParam<KillCase> {};

// Writers are killed with no warning at random moments, round after round,
// while they write: every slot stays whole, no line is there twice, a line
// whose write returned 0 is there, and the file takes the next line.
TEST_P(LogKill, WritersKilledAtRandomMoments) {
    const KillCase& c = GetParam();
    const int rounds = 60;
    const int writers = 6;
    const int threads = 3;
    std::random_device device;
    unsigned seed = device();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempFolder folder;
    std::string log = folder.File("killed.log");
    std::vector<std::string> ackFiles;
    int kills = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<ChildProcess> children(writers);
        for (int i = 0; i < writers; ++i) {
            std::string id = std::to_string(round * writers + i);
            ASSERT_TRUE(children[i].Start(HelperProgramPath("log_writer_helper"),
                                          {"ack", log, id, std::to_string(threads), c.maxLines,
                                           folder.File("ack." + id)}));
            for (int t = 0; t < threads; ++t) ackFiles.push_back("ack." + id + "." + std::to_string(t));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40 + random() % 120));
        for (ChildProcess& child : children) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
            child.Kill();
            ++kills;
        }
        for (ChildProcess& child : children) child.Wait();
    }
    TestModule after(log, ModuleOptions{1, static_cast<uint32_t>(std::stoul(c.maxLines)), 2000, 0});
    ASSERT_EQ(0u, after.Write("w999.0 0"));

    std::string content = ReadWholeFile(log);
    Census census = TakeCensus(content);
    std::map<std::string, std::vector<int>> acknowledged = ReadAcknowledged(folder, ackFiles);
    size_t acks = 0, present = 0;
    for (const auto& entry : acknowledged) acks += entry.second.size();
    for (const auto& entry : census.linesByWriter) present += entry.second.size();
    std::cout << c.name << ": " << rounds << " rounds, " << kills << " kills, " << acks
              << " lines acknowledged, " << present << " lines in the file\n";
    EXPECT_EQ(0u, (content.size() - kHeaderSize) % kSlotSize);
    EXPECT_TRUE(census.broken.empty()) << census.broken.size() << " torn slots";
    long long marker = MarkerOf(content);
    EXPECT_EQ(marker > 0 ? std::vector<size_t>{static_cast<size_t>(marker)}
                         : std::vector<size_t>(),
              census.separators);
    EXPECT_EQ(std::vector<std::string>(), BrokenRuns(census));
    if (!c.keepsEveryLine) return;
    for (const auto& [writer, numbers] : acknowledged) {
        const std::vector<int>& found = census.linesByWriter[writer];
        std::set<int> inFile(found.begin(), found.end());
        for (int number : numbers) {
            EXPECT_EQ(1u, inFile.count(number)) << writer << " " << number << " acknowledged";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LogKill,
                         ::testing::Values(KillCase{"appending", "0", true},
                                           KillCase{"ring of 300 lines", "300", false}),
                         [](const ::testing::TestParamInfo<KillCase>& which) {
                             return which.param.keepsEveryLine ? "Appending" : "Ring";
                         });

#endif  // !defined(_WIN32)

}  // namespace
