// slotlog trace and slotlog report on the sample files: golden outputs,
// byte for byte the same in both builds (the report: the page as built
// around the golden data), -o and the failures.
#include <gtest/gtest.h>

#include <cstdlib>

#include "command_run.h"
#include "platform/platform.h"
#include "report_page.h"
#include "support/test_environment.h"

namespace {

std::string Page(const unsigned char* bytes, size_t size) {
    // The length is passed in, so the bytes need no terminator and a zero among them would not cut
    // the page short.
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

const std::string kHead = Page(report_head, report_head_size);
const std::string kTail = Page(report_tail, report_tail_size);

struct TimelineCase {
    std::vector<std::string> arguments;
    // Also the name of the file written when goldens are being updated.
    const char* golden;
};

const TimelineCase kCases[] = {
    // A wrapped ring merged with a second file.
    {{"trace", "sound_ring.log", "small.log"}, "trace_merge.json"},
    // cat's filters.
    {{"trace", "--pid", "0x1a2c", "--since", "26-01-15 10:00:20", "--module", "storage", "sound_ring.log"},
     "trace_filtered.json"},
    // Control bytes, Latin-1 bytes, C1 controls.
    {{"trace", "control_bytes.log"}, "trace_control.json"},
    {{"report", "sound_ring.log", "small.log"}, "report_merge.json"},
    {{"report", "control_bytes.log"}, "report_control.json"},
};

TEST(SlotlogTimeline, GoldenTracesAndReports) {
    // When this is set, outputs are written instead of compared with their goldens, but the exit
    // code and the page around the data are still checked.
    const char* update = std::getenv("SLOTLOG_UPDATE_GOLDEN");  // a folder to write them to
    for (const TimelineCase& c : kCases) {
        SCOPED_TRACE(c.golden);
        CommandResult result = RunSlotlog(c.arguments);
        ASSERT_EQ(0, result.code) << result.err;
        std::string out = result.out;
        if (c.arguments[0] == "report") {
            // The page around the data is the one the command holds.
            ASSERT_EQ(kHead, out.substr(0, kHead.size()));
            // This must come before the tail is cut off: on a shorter output the unsigned
            // subtraction would wrap around. It also keeps head and tail from overlapping.
            ASSERT_GE(out.size(), kHead.size() + kTail.size());
            ASSERT_EQ(kTail, out.substr(out.size() - kTail.size()));
            // Only the data between head and tail is left, so the report goldens do not depend on
            // the page's own markup.
            out = out.substr(kHead.size(), out.size() - kHead.size() - kTail.size());
        }
        if (update != nullptr) {
            WriteWholeFile(std::string(update) + "/" + c.golden, out);
            continue;
        }
        std::string golden = Golden(c.golden);
        // Without this, an empty golden would match a command that printed nothing.
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(golden, out);
    }
}

TEST(SlotlogTimeline, OutputFileHoldsWhatStandardOutputWould) {
    TempFolder folder;
    for (const char* command : {"trace", "report"}) {
        // The command is part of the name, so the report does not land in the file the trace
        // wrote.
        const std::string path = folder.File(std::string("out.") + command);
        CommandResult toFile = RunSlotlog({command, "sound_ring.log", "-o", path});
        EXPECT_EQ(0, toFile.code) << toFile.err;
        EXPECT_EQ("", toFile.out);
        // The expected bytes come from a second run without -o, so this also relies on equal
        // arguments giving equal output.
        EXPECT_EQ(RunSlotlog({command, "sound_ring.log"}).out, ReadWholeFile(path)) << command;
    }
}

TEST(SlotlogTimeline, FailuresAndHelp) {
    TempFolder folder;
    // The folder "missing" is never created, so the file cannot be opened whatever rights the user
    // running the tests has.
    const std::string unwritable = folder.File("missing") + PlatformPathSeparator() + "out.json";
    const struct {
        std::vector<std::string> arguments;
        // In these cases 1 stands for a file that cannot be read or written, 2 for a command line
        // that is wrong.
        int code;
        std::string err;  // what standard error begins with
    } cases[] = {
        {{"trace", "missing.log"}, 1, "slotlog: cannot open missing.log: no such file\n"},
        {{"report", "small.log", "missing.log"}, 1, "slotlog: cannot open missing.log: no such file\n"},
        {{"trace", "small.log", "-o", unwritable}, 1, "slotlog trace: cannot write " + unwritable},
        {{"report", "--pid", "12x", "small.log"}, 2, "slotlog report: --pid: '12x' is no id"},
        {{"trace"}, 2, ""},
    };
    for (const auto& c : cases) {
        // The case with the command alone has no second argument, and reading arguments[1] there
        // would run past the end.
        SCOPED_TRACE(c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : ""));
        CommandResult result = RunSlotlog(c.arguments);
        EXPECT_EQ(c.code, result.code);
        EXPECT_EQ(c.err, result.err.substr(0, c.err.size()));
        EXPECT_FALSE(result.err.empty());
    }
    for (const char* command : {"trace", "report"}) {
        CommandResult help = RunSlotlog({command, "--help"});
        EXPECT_EQ(0, help.code);
        EXPECT_NE(std::string::npos, help.out.find("Usage: slotlog " + std::string(command)));
    }
}

}  // namespace
