#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "log_test_module.h"
#include "platform/platform.h"
#include "support/process.h"
#include "support/test_environment.h"

namespace {

const int kProcesses = 8;
const int kThreads = 4;
const int kLinesPerThread = 40;
// The default Timeout of a module: no writer may starve that long.
const char kTimeoutMs[] = "2000";

// What the slots of a shared log file hold.
struct Census {
    std::map<std::string, std::vector<int>> linesByWriter;  // "w3.1" -> numbers
    std::vector<size_t> separators;                          // slots
    std::vector<size_t> broken;                              // slots with neither
};

bool Matches(const std::string& text, size_t at, const char* pattern) {
    // '9' a digit, 'X' an upper-case hexadecimal digit, anything else itself.
    for (size_t i = 0; pattern[i] != '\0'; ++i) {
        char c = text[at + i];
        bool ok = pattern[i] == '9'   ? isdigit(static_cast<unsigned char>(c)) != 0
                  : pattern[i] == 'X' ? isxdigit(static_cast<unsigned char>(c)) && !islower(c)
                                      : c == pattern[i];
        if (!ok) return false;
    }
    return true;
}

// A whole first line of a helper writer: its prefix, then "w<p>.<t> <n>" in
// the text column. Gives the writer and the number.
bool ParseFirstLine(const std::string& line, std::string* writer, int* number) {
    if (line.size() != 200 || !Matches(line, 0, "99-99-99 99:99:99.99 ") ||
        !Matches(line, 33, " XXXXXXXX XXXXXXXX ") || !Matches(line, 77, " 99999 ") ||
        line.compare(198, 2, "\r\n") != 0 || line[64] != ' ') {
        return false;
    }
    std::istringstream text(line.substr(84, 114));
    std::string rest;
    if (!(text >> *writer >> *number) || (text >> rest)) return false;
    return writer->size() >= 4 && (*writer)[0] == 'w' && writer->find('.') != std::string::npos;
}

Census Count(const std::string& content) {
    Census census;
    for (size_t slot = 1; slot <= SlotCount(content); ++slot) {
        std::string line = SlotOf(content, slot);
        std::string writer;
        int number = 0;
        if (IsSeparator(line)) {
            census.separators.push_back(slot);
        } else if (ParseFirstLine(line, &writer, &number)) {
            census.linesByWriter[writer].push_back(number);
        } else {
            census.broken.push_back(slot);
        }
    }
    return census;
}

void RunWriters(const std::string& log, const char* wrapAtMax, const char* maxLines) {
    std::vector<ChildProcess> children(kProcesses);
    for (int i = 0; i < kProcesses; ++i) {
        ASSERT_TRUE(children[i].Start(HelperProgramPath("log_writer_helper"),
                                      {"write", log, std::to_string(i), std::to_string(kThreads),
                                       std::to_string(kLinesPerThread), wrapAtMax, maxLines,
                                       kTimeoutMs}));
    }
    for (ChildProcess& child : children) EXPECT_EQ(0, child.Wait());
}

TEST(LogConcurrency, ProcessesAndThreadsAppendEveryLineOnce) {
    TempFolder folder;
    std::string log = folder.File("shared.log");
    RunWriters(log, "1", "0");
    std::string content = ReadWholeFile(log);
    const size_t total = kProcesses * kThreads * kLinesPerThread;
    EXPECT_EQ(kHeaderSize + total * kSlotSize, content.size());
    EXPECT_EQ(0, MarkerOf(content));
    Census census = Count(content);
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
    RunWriters(log, "1", std::to_string(ring).c_str());
    std::string content = ReadWholeFile(log);
    EXPECT_EQ(kHeaderSize + ring * kSlotSize, content.size());
    Census census = Count(content);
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
    Census census = Count(content);
    EXPECT_TRUE(census.broken.empty());
    EXPECT_LE(census.separators.size(), 1u);
}

// Modules starting at the same moment on a file that does not exist yet,
// in folders that do not exist yet, all start.
TEST(LogConcurrency, ManyProcessesStartOnAMissingFile) {
    TempFolder folder;
    std::string separator(1, PlatformPathSeparator());
    std::string log = folder.File("new" + separator + "deeper" + separator + "start.log");
    std::string go = folder.File("go");
    const int starters = 16;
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
}

}  // namespace
