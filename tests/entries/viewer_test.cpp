// A debugger output viewer that stops reading costs no writer a line and a
// process one wait at most; one that reads gets every mirrored line, in the
// order each thread wrote it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <stdio.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "entry_module.h"
#include "platform/debug_monitor.h"
#include "platform/platform.h"
#include "ring_check.h"
#include "slotlog.h"
#include "support/debug_capture.h"
#include "support/process.h"
#include "support/test_environment.h"

namespace {

using Clock = std::chrono::steady_clock;

// A stalled viewer may cost a start one wait for the viewer, never one per
// report line (seconds each on Windows before).
const long long kStartBoundMs = 5000;

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::string UniqueTag() {
    return "tag" + std::to_string(PlatformProcessId()) + UniqueModuleName("x");
}

void WriteSettings(const std::string& ini, const std::string& log, const std::string& lines) {
    WriteWholeFile(ini, "[LOGInitSettings]\r\nEnable=yes\r\nFile=" + log + "\r\n" + lines);
}

uint32_t Comment(const std::string& module, const std::string& text) {
    return fnLOGComment(module.c_str(), 260, __FILE__, 260, __LINE__, text.c_str(), 1024);
}

// The comment in a line's text column: without its indent and the blanks
// behind it.
std::string CommentIn(const std::string& column) {
    size_t begin = column.find_first_not_of(' ');
    size_t end = column.find_last_not_of(' ');
    return begin == std::string::npos ? "" : column.substr(begin, end + 1 - begin);
}

// Helper processes writing into one log, each from its own INI.
struct Writers {
    TempFolder folder;
    std::string log = folder.File("shared.log");
    std::string go = folder.File("go");
    std::vector<ChildProcess> children;

    // Starts a process with these INI lines; with `waitForGo` it starts its
    // module once Go() is called; with `last` it writes one last comment
    // when that file appears (see viewer_writer_helper).
    void Start(const std::string& settings, int threads, int comments, const std::string& tag,
               bool waitForGo, const std::string& last = "") {
        std::string ini = folder.File("writer" + std::to_string(children.size()) + ".ini");
        WriteSettings(ini, log, settings);
        std::vector<std::string> arguments = {ini, UniqueModuleName("writer"), waitForGo ? go : "-",
                                              std::to_string(threads), std::to_string(comments),
                                              tag};
        if (!last.empty()) arguments.push_back(last);
        children.emplace_back();
        ASSERT_TRUE(children.back().Start(HelperProgramPath("viewer_writer_helper"), arguments));
    }
    void Go() { WriteWholeFile(go, ""); }
    // The processes' exit codes, once all have ended.
    std::vector<int> ExitCodes() {
        std::vector<int> codes;
        for (ChildProcess& child : children) codes.push_back(child.Wait());
        children.clear();
        return codes;
    }
};

// The numbers n of the comments "<tag> n" in the file, in slot order.
std::vector<int> NumbersIn(const std::string& log, const std::string& tag) {
    std::vector<int> numbers;
    for (const LogLine& line : ReadLogLines(log)) {
        std::string comment = CommentIn(line.text);
        if (comment.compare(0, tag.size() + 1, tag + " ") == 0) {
            numbers.push_back(atoi(comment.c_str() + tag.size() + 1));
        }
    }
    return numbers;
}

std::vector<int> Sequence(int count) {
    std::vector<int> numbers;
    for (int n = 0; n < count; ++n) numbers.push_back(n);
    return numbers;
}

// This process mirrors its comments while another process, which does not,
// starts and writes on the same file with a short lock timeout.
TEST(StalledViewer, WriterThatDoesNotMirrorLosesNothing) {
    StalledViewer viewer;
    ASSERT_TRUE(viewer.Active());
    Writers writers;
    const std::string tag = UniqueTag();
    const std::string mirroring = UniqueModuleName("mirroring");
    const std::string ini = writers.folder.File("mirroring.ini");
    WriteSettings(ini, writers.log, "UseOutputDebug=yes\r\n");
    Clock::time_point start = Clock::now();
    ASSERT_EQ(0u, fnLOGInit(mirroring.c_str(), 260, __FILE__, 260, __LINE__, ini.c_str(), 260));
    EXPECT_LT(MillisecondsSince(start), kStartBoundMs);

    std::atomic<bool> stop{false};
    int written = 0;
    uint32_t failure = 0;
    std::thread mirror([&] {
        // At random intervals of about 100 ms: the other writer's two lock
        // attempts, 100 ms apart, then meet a free lock unless a line holds
        // it far longer than its write.
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<int> pause(50, 150);
        while (!stop.load() && failure == 0) {
            failure = Comment(mirroring, tag + " mirrored " + std::to_string(written));
            written += failure == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        }
    });
    writers.Start("UseOutputDebug=no\r\nTimeout=100\r\n", 1, 20, tag + " quiet", false);
    EXPECT_EQ(std::vector<int>{0}, writers.ExitCodes());
    stop.store(true);
    mirror.join();
    EXPECT_EQ(0u, failure);
    EXPECT_EQ(Sequence(20), NumbersIn(writers.log, tag + " quiet 0"));
    EXPECT_EQ(Sequence(written), NumbersIn(writers.log, tag + " mirrored"));
}

// Sixteen processes start at once on one file; their first report lines are
// mirrored until each reads UseOutputDebug=no.
TEST(StalledViewer, SixteenStartsAtOnce) {
    StalledViewer viewer;
    ASSERT_TRUE(viewer.Active());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Writers writers;
        for (int i = 0; i < 16; ++i) writers.Start("UseOutputDebug=no\r\n", 0, 0, "-", true);
        writers.Go();
        EXPECT_EQ(std::vector<int>(16, 0), writers.ExitCodes());
    }
}

// Once the viewer reads again, the process waits for it again: nothing after
// that is dropped.
TEST(StalledViewer, ViewerThatReadsAgainGetsEveryLine) {
    EntryModule module("recovering", true);
    const int lines = 40;
    {
        StalledViewer viewer;
        ASSERT_TRUE(viewer.Active());
        Clock::time_point start = Clock::now();
        for (int n = 0; n < lines; ++n) {
            ASSERT_EQ(0u, Comment(module.Name(), "stalled " + std::to_string(n)));
        }
        EXPECT_LT(MillisecondsSince(start), kStartBoundMs);
    }
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    for (int n = 0; n < lines; ++n) {
        ASSERT_EQ(0u, Comment(module.Name(), "reading " + std::to_string(n)));
    }
    std::vector<std::string> strings = capture.WaitFor(lines);
    ASSERT_EQ(static_cast<size_t>(lines), strings.size());
    for (int n = 0; n < lines; ++n) {
        EXPECT_EQ("reading " + std::to_string(n), CommentIn(strings[n].substr(84, 114)));
    }
    EXPECT_EQ(2u * lines, module.Lines().size());
}

// A process whose strings a stalled viewer could not take, and that sends
// nothing more before it ends normally: what it dropped reaches the viewer
// at its end, as a string of its own ("slotlog: dropped <N> strings before
// unloading: ..."), which the monitor gives as a count with no string.
TEST(StalledViewer, AProcessThatEndsTellsWhatItDropped) {
    DebugMonitor* viewer = nullptr;
    char error[256];
    ASSERT_EQ(DEBUG_MONITOR_OPENED, DebugMonitorOpen(&viewer, error, sizeof error)) << error;
    TempFolder folder;
    const int sent = 40;
    const std::string written = folder.File("written"), end = folder.File("end");
    ChildProcess helper;
    ASSERT_TRUE(helper.Start(HelperProgramPath("missed_at_end_helper"),
                             {std::to_string(sent), written, end}));
    WaitForFile(written);
    const uint32_t pid =
        static_cast<uint32_t>(strtoul(ReadWholeFile(written).c_str(), nullptr, 10));
    // What the channel took before it was full (the viewer did not read).
    static char data[65536];
    uint32_t sender = 0, missed = 0;
    int queued = 0;
    while (DebugMonitorReceive(viewer, data, sizeof data, &sender, &missed, 200) >= 0) {
        queued += sender == pid;
    }
    WriteWholeFile(end, "");
    long told = -1;
    uint32_t count = 0;
    for (Clock::time_point start = Clock::now(); MillisecondsSince(start) < 20000;) {
        long received = DebugMonitorReceive(viewer, data, sizeof data, &sender, &missed, 200);
        if (received >= 0 && sender == pid && missed != 0) {
            told = received;
            count = missed;
            break;
        }
    }
    EXPECT_EQ(0, helper.Wait());
    DebugMonitorClose(viewer);
    EXPECT_GT(queued, 0);
    EXPECT_LT(queued, sent);
    EXPECT_EQ(0, told) << "the count came with a string";
    EXPECT_EQ(static_cast<uint32_t>(sent - queued), count);
}

// The most one string may wait for a viewer: beyond a tenth of their time,
// each writer waits at most this once, when the viewer falls behind.
#ifdef _WIN32
const long long kMostWaitUs = 500 * 1000;
#else
const long long kMostWaitUs = 250 * 1000;
#endif

const int kPaceProcesses = 4, kPaceThreads = 8, kPaceComments = 20;

// Writer processes that mirror every line, beside a viewer (or none): what
// each process's threads spent in their calls, all added up, and the log.
struct Burst {
    std::vector<long long> spentUs;
    long long elapsedUs = 0;
    std::string log;
};

// Each process writes `kPaceThreads` x `kPaceComments` comments and then,
// once the viewer has taken what it had queued, one last comment, one
// process after the other: with nothing left waiting, each last string gets
// through with the count of what its sender dropped before it.
Burst WriteBeside(DebugCapture* viewer, const std::string& tag) {
    Burst burst;
    Writers writers;
    std::vector<std::string> lasts;
    for (int p = 0; p < kPaceProcesses; ++p) {
        lasts.push_back(writers.folder.File("last" + std::to_string(p)));
        writers.Start("UseOutputDebug=yes\r\n", kPaceThreads, kPaceComments,
                      tag + " p" + std::to_string(p), true, lasts.back());
    }
    uint64_t start = PlatformMonotonicMicroseconds();
    writers.Go();
    for (const std::string& last : lasts) {
        WaitForFile(last + ".written");
        burst.spentUs.push_back(atoll(ReadWholeFile(last + ".written").c_str()));
    }
    burst.elapsedUs = static_cast<long long>(PlatformMonotonicMicroseconds() - start);
    for (int p = 0; p < kPaceProcesses; ++p) {
        if (viewer != nullptr) viewer->WaitUntilQuiet(500);
        WriteWholeFile(lasts[p], "");
        const std::string last = tag + " p" + std::to_string(p) + " last";
        for (int waited = 0; viewer != nullptr && waited < 10000; waited += 10) {
            bool arrived = false;
            for (const std::string& string : viewer->Strings(0)) {
                arrived = arrived || (string.size() == 200 && CommentIn(string.substr(84, 114)) == last);
            }
            if (arrived) break;
            PlatformSleep(10);
        }
    }
    EXPECT_EQ(std::vector<int>(kPaceProcesses, 0), writers.ExitCodes());
    burst.log = ReadWholeFile(writers.log);
    return burst;
}

// The most a process may spend in its calls beside a slow viewer: twice
// what it spent without one, one wait for each of its threads, and a tenth
// of the burst.
long long PaceBudgetUs(const Burst& before, const Burst& slow, const Burst& after) {
    long long alone = 0;
    for (const Burst* run : {&before, &after}) {
        for (long long spent : run->spentUs) alone = std::max(alone, spent);
    }
    return 2 * alone + kMostWaitUs * kPaceThreads + slow.elapsedUs / 10;
}

bool KeptPace(const Burst& before, const Burst& slow, const Burst& after) {
    for (long long spent : slow.spentUs) {
        if (spent > PaceBudgetUs(before, slow, after)) return false;
    }
    return true;
}

// A viewer that takes 20 ms over each string, beside 4 processes of 8
// threads that write faster: the writers keep their pace (each process
// spends no more time in its calls than without a viewer, within one wait
// and a tenth of the time), and every string either reached the viewer or
// was counted as missed by its sender, the count reaching the viewer. The
// pace is compared with runs without a viewer just before and after; when
// other work on the machine slowed one of them, all three run again, up to
// three times (a viewer that holds the writers up slows every attempt).
TEST(SlowViewer, WritersKeepTheirPaceAndTheViewerLearnsWhatItMissed) {
    const std::string tag = UniqueTag();
    Burst before, slow, after;
    std::vector<DebugCapture::Received> received;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        before = WriteBeside(nullptr, tag);
        {
            DebugCapture viewer(DebugCapture::kEverySender, 20);
            ASSERT_TRUE(viewer.Active());
            slow = WriteBeside(&viewer, tag);
            received = viewer.WithSenders();
        }
        after = WriteBeside(nullptr, tag);
        if (KeptPace(before, slow, after)) break;
        std::cout << "attempt " << attempt << ": a process spent more than "
                  << PaceBudgetUs(before, slow, after) << " us in its calls\n";
    }

    // Every line of the file was one string; other programs may send too,
    // so only the senders of our comments count.
    std::multiset<std::string> slots;
    for (size_t at = 1000; at + 200 <= slow.log.size(); at += 200) slots.insert(slow.log.substr(at, 200));
    std::set<uint32_t> writers;
    for (const DebugCapture::Received& string : received) {
        if (string.text.size() == 200 && slots.count(string.text) != 0 &&
            CommentIn(string.text.substr(84, 114)).compare(0, tag.size() + 2, tag + " p") == 0) {
            writers.insert(string.sender);
        }
    }
    EXPECT_EQ(static_cast<size_t>(kPaceProcesses), writers.size());
    unsigned long long arrived = 0, missed = 0;
    for (const DebugCapture::Received& string : received) {
        if (writers.count(string.sender) == 0) continue;
        missed += string.missed;
        if (string.text.empty() && string.missed != 0) continue;  // told alone, at its end
        EXPECT_NE(0u, slots.count(string.text)) << string.text;
        ++arrived;
    }
    EXPECT_EQ(slots.size(), arrived + missed);
    EXPECT_GT(missed, 0u);

    const long long budget = PaceBudgetUs(before, slow, after);
    for (size_t p = 0; p < slow.spentUs.size(); ++p) {
        EXPECT_LE(slow.spentUs[p], budget) << "process " << p;
    }
}

// Several processes of several threads: each mirrored line is a line of the
// file, and each thread's lines arrive whole and in the order written.
TEST(ReadingViewer, GetsEveryMirroredLineInOrder) {
    DebugCapture capture(DebugCapture::kEverySender);
    ASSERT_TRUE(capture.Active());
    const int processes = 3, threads = 4, comments = 25;
    const std::string tag = UniqueTag();
    Writers writers;
    for (int p = 0; p < processes; ++p) {
        writers.Start("UseOutputDebug=yes\r\n", threads, comments, tag + " p" + std::to_string(p),
                      true);
    }
    writers.Go();
    ASSERT_EQ(std::vector<int>(processes, 0), writers.ExitCodes());

    std::multiset<std::string> slots;
    std::string content = ReadWholeFile(writers.log);
    for (size_t at = 1000; at + 200 <= content.size(); at += 200) {
        slots.insert(content.substr(at, 200));
    }
    std::map<std::string, std::vector<int>> arrived;  // "p t" -> comment numbers
    for (const std::string& string : capture.Strings(500)) {
        if (string.size() != 200) continue;
        std::istringstream fields(CommentIn(string.substr(84, 114)));
        std::string stringTag, process, thread;
        int n = -1;
        if (!(fields >> stringTag >> process >> thread >> n) || stringTag != tag) continue;
        EXPECT_EQ(1u, slots.count(string)) << string;
        arrived[process + " " + thread].push_back(n);
    }
    EXPECT_EQ(static_cast<size_t>(processes * threads), arrived.size());
    for (const auto& writer : arrived) EXPECT_EQ(Sequence(comments), writer.second) << writer.first;
}

// One process of 8 threads mirroring every line beside a viewer that takes
// `perStringMs` over each string, read as a plain viewer reads them. Gives
// how many of the lines of the file were told as dropped, and how many
// lines there were.
std::pair<size_t, size_t> MirrorBesideViewer(int perStringMs) {
    const int threads = 8, comments = 40;
    const std::string tag = UniqueTag();
    DebugCapture viewer(DebugCapture::kEverySender, perStringMs, DebugCapture::kAsSent);
    EXPECT_TRUE(viewer.Active());
    Writers writers;
    const std::string last = writers.folder.File("last");
    writers.Start("UseOutputDebug=yes\r\n", threads, comments, tag, true, last);
    writers.Go();
    WaitForFile(last + ".written");
    // The strings dropped last are told with the one last comment, or at
    // the process's end when that one is dropped too.
    viewer.WaitUntilQuiet(500);
    WriteWholeFile(last, "");
    EXPECT_EQ(std::vector<int>{0}, writers.ExitCodes());
    viewer.WaitUntilQuiet(500);

    // The lines of its comments (the settings report is left out), and the
    // strings of its process.
    std::multiset<std::string> slots;
    std::string content = ReadWholeFile(writers.log);
    auto ours = [&tag](const std::string& line) {
        return line.size() == 200 && CommentIn(line.substr(84, 114)).compare(0, tag.size(), tag) == 0;
    };
    for (size_t at = 1000; at + 200 <= content.size(); at += 200) {
        if (ours(content.substr(at, 200))) slots.insert(content.substr(at, 200));
    }
    std::vector<DebugCapture::Received> received = viewer.WithSenders();
    uint32_t writer = 0;
    for (const DebugCapture::Received& string : received) {
        if (writer == 0 && ours(string.text)) writer = string.sender;
    }
    size_t arrived = 0, told = 0, counts = 0;
    bool countBefore = false, atExit = false;
    for (const DebugCapture::Received& string : received) {
        if (string.sender != writer) continue;
        EXPECT_FALSE(countBefore && atExit) << "a string after the count told at the end";
        unsigned long count = 0;
        char rest[64] = "";
        if (sscanf(string.text.c_str(), "slotlog: dropped %lu strings%63[^:]", &count, rest) >= 1) {
            told += count;
            ++counts;
            countBefore = true;
            atExit = std::string(rest) == " before unloading";
            continue;
        }
        countBefore = false;
        if (!ours(string.text)) continue;
        EXPECT_EQ(1u, slots.count(string.text)) << string.text;
        ++arrived;
    }
    // A count rides on the next string that gets through, or, when the last
    // strings were dropped, goes alone as the process ends.
    EXPECT_TRUE(!countBefore || atExit) << "a count with no string after it";
    std::cout << perStringMs << " ms a string: " << arrived << " arrived, " << told
              << " told as dropped in " << counts << " strings, of " << slots.size() << "\n";
    EXPECT_EQ(slots.size(), arrived + told);
    return {told, slots.size()};
}

// The threads of one process take turns at the channel: every line of the
// file reaches the viewer or is told as dropped, by a string of its own
// right before the next string of the process that gets through (or as the
// process ends, when its last strings were dropped). Beside a
// viewer that reads at once the siblings do not drop each other's strings:
// at most a quarter are dropped (before the turns, 31 to 63 %); when other
// work on the machine kept the viewer from reading, that run is made
// again, up to three times.
TEST(SiblingThreads, EveryStringArrivesOrIsToldAsDropped) {
    std::pair<size_t, size_t> prompt;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE("a viewer that reads at once, attempt " + std::to_string(attempt));
        prompt = MirrorBesideViewer(0);
        if (4 * prompt.first <= prompt.second) break;
    }
    EXPECT_LE(4 * prompt.first, prompt.second) << prompt.first << " dropped";
    SCOPED_TRACE("a viewer that takes 2 ms over each string");
    MirrorBesideViewer(2);
}

}  // namespace
