// Options of the slotlog command whose effect the golden outputs do not
// show: how many problems check lists, file names left out of merged
// output, and a time of day in --since and --until taken as its whole
// minute or second. Each case states what it expects by itself, from files
// made here slot by slot.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "command_run.h"
#include "platform/platform.h"
#include "support/test_environment.h"

namespace {

const size_t kHeaderSize = 1000;
const size_t kSlotSize = 200;
const size_t kStampWidth = 20;
const size_t kTextColumn = 84;
const size_t kTextWidth = 114;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The sample file small.log: its header as that of a file that has not
// wrapped, and its first slot, a first line, as the model of others.
std::string UnwrappedHeader() {
    std::string header = ReadWholeFile(Fixtures() + PlatformPathSeparator() + "small.log")
                             .substr(0, kHeaderSize);
    const std::string wrapped = "Wrapped at:          6";
    size_t at = header.find(wrapped);
    EXPECT_NE(std::string::npos, at) << "small.log's header changed";
    if (at != std::string::npos) header.replace(at, wrapped.size(), "Wrapped at:          0");
    return header;
}

std::string FirstLine(const std::string& stamp, const std::string& text) {
    std::string slot = ReadWholeFile(Fixtures() + PlatformPathSeparator() + "small.log")
                           .substr(kHeaderSize, kSlotSize);
    EXPECT_EQ(kStampWidth, stamp.size());
    EXPECT_LE(text.size(), kTextWidth);
    slot.replace(0, kStampWidth, stamp);
    slot.replace(kTextColumn, kTextWidth, text + std::string(kTextWidth - text.size(), ' '));
    return slot;
}

// Two hundred bytes that are no line: neither 198 characters and CR LF nor
// anything a writer leaves.
std::string BrokenSlot() { return std::string(kSlotSize, 'x'); }

}  // namespace

TEST(SlotlogOptions, CheckListsAsManyProblemsAsAsked) {
    TempFolder folder;
    const int broken = 130;
    std::string file = UnwrappedHeader();
    for (int i = 0; i < broken; ++i) file += BrokenSlot();
    WriteWholeFile(folder.File("broken.log"), file);
    const std::string summary = "broken.log: " + std::to_string(broken) + " lines, " +
                                std::to_string(broken) + " entries, not wrapped, " +
                                std::to_string(broken) + " problems";
    const struct {
        std::vector<std::string> options;
        int listed;  // problem lines
    } cases[] = {
        {{}, 100},                              // the default
        {{"--max-problems", "3"}, 3},
        {{"--max-problems", "1"}, 1},
        {{"--max-problems", "0"}, broken},      // all
        {{"--max-problems", "500"}, broken},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"check"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("broken.log");
        SCOPED_TRACE(c.options.empty() ? "default" : c.options[1]);
        CommandResult result = RunSlotlog(arguments, folder.Path());
        EXPECT_EQ(1, result.code) << result.err;
        std::vector<std::string> lines = Lines(result.out);
        std::vector<std::string> expected;
        for (int i = 0; i < c.listed; ++i) {
            expected.push_back("broken.log: slot " + std::to_string(i + 1) +
                               ": not 198 characters and CR LF");
        }
        if (c.listed < broken) {
            expected.push_back("broken.log: ... " + std::to_string(broken - c.listed) +
                               " more problems not listed");
        }
        expected.push_back(summary);
        EXPECT_EQ(expected, lines);
    }
}

TEST(SlotlogOptions, FileNamesBeforeTheLinesOfSeveralFiles) {
    TempFolder folder;
    WriteWholeFile(folder.File("one.log"),
                   UnwrappedHeader() + FirstLine("26-01-15 10:00:00.00", "        first") +
                       FirstLine("26-01-15 10:00:02.00", "        third"));
    WriteWholeFile(folder.File("two.log"),
                   UnwrappedHeader() + FirstLine("26-01-15 10:00:01.00", "        second"));
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> labels;  // what each of the three lines starts with
    } cases[] = {
        {{"cat", "one.log", "two.log"}, {"one.log: ", "two.log: ", "one.log: "}},
        {{"cat", "--no-filename", "one.log", "two.log"}, {"", "", ""}},
        {{"cat", "--with-filename", "one.log"}, {"one.log: ", "one.log: "}},
        {{"cat", "one.log"}, {"", ""}},
        {{"cat", "--entries", "--no-filename", "one.log", "two.log"}, {"", "", ""}},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const std::string& argument : c.arguments) name += argument + " ";
        SCOPED_TRACE(name);
        CommandResult result = RunSlotlog(c.arguments, folder.Path());
        EXPECT_EQ(0, result.code) << result.err;
        std::vector<std::string> lines = Lines(result.out);
        ASSERT_EQ(c.labels.size(), lines.size()) << result.out;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(c.labels[i] + "26-01-15 10:00:0", lines[i].substr(0, c.labels[i].size() + 16))
                << lines[i];
        }
    }
}

// A time given to the minute covers that whole minute, to the second that
// whole second, at either end: nothing at its edges is left out, nothing
// beyond them let in.
TEST(SlotlogOptions, TimesOfDayCoverTheirWholeMinuteOrSecond) {
    TempFolder folder;
    const char* const stamps[] = {
        "26-01-15 09:59:59.99", "26-01-15 10:00:00.00", "26-01-15 10:00:30.50",
        "26-01-15 10:00:59.99", "26-01-15 10:01:00.00", "26-01-15 10:01:59.99",
        "26-01-15 10:02:00.00", "26-01-16 10:00:30.00",
    };
    std::string file = UnwrappedHeader();
    for (const char* stamp : stamps) file += FirstLine(stamp, std::string("        at ") + stamp);
    WriteWholeFile(folder.File("edges.log"), file);
    const struct {
        std::vector<std::string> bounds;
        std::set<int> shown;  // indexes into stamps
    } cases[] = {
        {{"--since", "26-01-15 10:00", "--until", "26-01-15 10:00"}, {1, 2, 3}},
        {{"--since", "26-01-15 10:00", "--until", "26-01-15 10:01"}, {1, 2, 3, 4, 5}},
        {{"--until", "26-01-15 10:00"}, {0, 1, 2, 3}},
        {{"--since", "26-01-15 10:01"}, {4, 5, 6, 7}},
        {{"--until", "26-01-15 10:00:59"}, {0, 1, 2, 3}},
        {{"--since", "26-01-15 10:00:59", "--until", "26-01-15 10:01:00"}, {3, 4}},
        {{"--until", "26-01-15 10:00:59.98"}, {0, 1, 2}},
        {{"--since", "26-01-15 10:00:00.01", "--until", "26-01-15 10:00:59.99"}, {2, 3}},
        {{"--since", "26-01-15 10", "--until", "26-01-15 10"}, {1, 2, 3, 4, 5, 6}},
        {{"--since", "26-01-15", "--until", "26-01-15"}, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"cat"};
        std::string name;
        for (const std::string& bound : c.bounds) {
            arguments.push_back(bound);
            name += "'" + bound + "' ";
        }
        arguments.push_back("edges.log");
        SCOPED_TRACE(name);
        CommandResult result = RunSlotlog(arguments, folder.Path());
        EXPECT_EQ(0, result.code) << result.err;
        std::set<int> shown;
        for (const std::string& line : Lines(result.out)) {
            for (int i = 0; i < static_cast<int>(sizeof stamps / sizeof stamps[0]); ++i) {
                if (line.compare(0, kStampWidth, stamps[i]) == 0) shown.insert(i);
            }
        }
        EXPECT_EQ(c.shown, shown) << result.out;
        EXPECT_EQ(c.shown.size(), Lines(result.out).size()) << result.out;
    }
}
