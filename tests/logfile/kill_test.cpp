// Writers killed with no warning at random moments (SIGKILL,
// TerminateProcess), round after round, while their threads write into one
// log file, together as the threads of one process do. What must hold is
// read from the file and from what the writers said they wrote.
//
// Natively it runs with the load tests; under Wine, where each process
// starts slowly, in fewer and longer rounds (SLOTLOG_KILL_BOUNDED).
#include <gtest/gtest.h>

#include <chrono>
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

#ifdef SLOTLOG_KILL_BOUNDED
const int kRounds = 6;
const int kWriters = 4;
const int kFirstKillMs = 1500;  // the writers' processes are up by then
#else
const int kRounds = 60;
const int kWriters = 6;
const int kFirstKillMs = 40;
#endif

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

// A ring left by killed writers stands as the same lines written one by one
// would leave it at some moment: the separator at the marker; or, killed
// between a line's write and its header, the line at the marker with the
// separator right behind it (none when the line took the ring's last slot,
// whose header sets the marker back to 0; at slot 2 when the line closed the
// ring at slot 1 and the marker still says 0). An empty text when it holds.
std::string SeparatorFault(const std::string& content) {
    long long marker = MarkerOf(content);
    Census census = TakeCensus(content);
    size_t count = (content.size() - kHeaderSize) / kSlotSize;
    const std::vector<size_t>& at = census.separators;
    std::string shown = "marker " + std::to_string(marker) + ", " + std::to_string(count) +
                        " slots, separators at";
    for (size_t slot : at) shown += " " + std::to_string(slot);
    if (at.size() > 1) return shown;
    size_t m = static_cast<size_t>(marker > 0 ? marker : 0);
    if (at.size() == 1 && (at[0] == m || (m > 0 && at[0] == m + 1) || (m == 0 && at[0] == 2))) {
        return "";
    }
    if (at.empty() && (m == 0 || m == count)) return "";
    return shown;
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
    const int rounds = kRounds;
    const int writers = kWriters;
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
        std::this_thread::sleep_for(std::chrono::milliseconds(kFirstKillMs + random() % 120));
        for (ChildProcess& child : children) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
            child.Kill();
            ++kills;
        }
        for (ChildProcess& child : children) child.Wait();
        // Before any other line puts the ring right.
        if (!c.keepsEveryLine) {
            EXPECT_EQ("", SeparatorFault(ReadWholeFile(log))) << "after round " << round;
        }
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

}  // namespace
