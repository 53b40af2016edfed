// Threads of one process writing into one file share the header lock's
// holds: whatever batches they form, the file must hold what the same lines
// written one by one would leave, every call must answer for its own line,
// and a write that fails must fail exactly the lines it carried.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "file_api_fault.h"
#include "log_census.h"
#include "log_test_module.h"
#include "platform/platform.h"
#include "slotlog.h"
#include "support/debug_capture.h"
#include "support/test_environment.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Call {
    std::string text;  // "w0.<thread> <n>"
    uint32_t result = 0;
    Clock::time_point start, end;
};

std::string LineText(int thread, int number) {
    return "w0." + std::to_string(thread) + " " + std::to_string(number);
}

// `threads` threads each write `lines` numbered lines at once, as fast as
// they can; every call with its result and its time.
std::vector<std::vector<Call>> WriteTogether(const TestModule& module, int threads, int lines) {
    std::vector<std::vector<Call>> calls(threads, std::vector<Call>(lines));
    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            ++ready;
            while (ready.load() < threads) std::this_thread::yield();
            for (int i = 0; i < lines; ++i) {
                Call& call = calls[t][i];
                call.text = LineText(t, i);
                call.start = Clock::now();
                call.result = module.Write(call.text);
                call.end = Clock::now();
            }
        });
    }
    for (std::thread& thread : pool) thread.join();
    return calls;
}

// The marker and the line count after `lines` lines, one by one, into a new
// file with WrapAtMax on and MaxLines `ring` (0: no limit).
void RingAfter(size_t lines, size_t ring, long long* marker, size_t* count) {
    *marker = 0;
    *count = 0;
    for (size_t i = 0; i < lines; ++i) {
        if (*marker > 0) {
            *marker = static_cast<size_t>(*marker) == *count ? 0 : *marker + 1;
        } else if (ring > 0 && *count == ring) {
            *marker = ring > 1 ? 2 : 0;
        } else {
            ++*count;
        }
    }
}

struct RingCase {
    const char* name;
    uint32_t maxLines;
};

void PrintTo(const RingCase& c, std::ostream* out) { *out << c.name; }

class GroupCommit : public ::testing::TestWithParam<RingCase> {};

// Eight threads at once, into a plain file and into rings smaller and
// larger than a batch. Slot by slot: the file holds the newest lines in
// the order of writing (a call that ended before another began stands
// before it, and is gone only if the later one is gone too), each thread's
// lines are its newest ones in its order, and the marker is where the same
// number of lines written one by one puts it.
TEST_P(GroupCommit, ThreadsLeaveTheFileTheirLinesOneByOneWouldLeave) {
    const RingCase& c = GetParam();
    const int threads = 8;
    const int lines = 60;
    TempFolder folder;
    ModuleOptions options;
    options.maxLines = c.maxLines;
    options.timeout = 20000;
    TestModule module(folder.File("batched.log"), options);
    std::vector<std::vector<Call>> calls = WriteTogether(module, threads, lines);
    std::map<std::string, const Call*> byText;
    for (const auto& thread : calls) {
        for (const Call& call : thread) {
            EXPECT_EQ(0u, call.result) << call.text;
            byText[call.text] = &call;
        }
    }

    std::string content = ReadWholeFile(module.Path());
    long long marker = 0;
    size_t count = 0;
    RingAfter(threads * lines, c.maxLines, &marker, &count);
    EXPECT_EQ(kHeaderSize + count * kSlotSize, content.size());
    EXPECT_EQ(marker, MarkerOf(content));
    Census census = TakeCensus(content);
    EXPECT_TRUE(census.broken.empty()) << census.broken.size() << " torn slots";
    EXPECT_EQ(marker > 0 ? std::vector<size_t>{static_cast<size_t>(marker)}
                         : std::vector<size_t>(),
              census.separators);
    EXPECT_EQ(std::vector<std::string>(), BrokenRuns(census));

    // The lines in the order of writing, as the file has them.
    std::vector<const Call*> present;
    size_t first = marker > 0 ? static_cast<size_t>(marker) % count + 1 : 1;
    for (size_t i = 0; i < count; ++i) {
        std::string line = SlotOf(content, (first - 1 + i) % count + 1);
        auto found = byText.find(TextOf(line));
        if (found != byText.end()) present.push_back(found->second);
    }
    EXPECT_EQ(count - census.separators.size(), present.size());
    for (const auto& [writer, numbers] : census.linesByWriter) {
        EXPECT_EQ(lines - 1, numbers.back()) << writer << ": not its newest lines";
    }
    std::map<const Call*, size_t> position;
    for (size_t i = 0; i < present.size(); ++i) position[present[i]] = i;
    for (const auto& [text, later] : byText) {
        for (const auto& [other, earlier] : byText) {
            if (!(earlier->end < later->start)) continue;
            bool laterThere = position.count(later) != 0;
            bool earlierThere = position.count(earlier) != 0;
            if (earlierThere) {
                EXPECT_TRUE(laterThere) << other << " kept, the later " << text << " gone";
            }
            if (earlierThere && laterThere) {
                EXPECT_LT(position[earlier], position[later]) << other << " after " << text;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, GroupCommit,
                         ::testing::Values(RingCase{"plain", 0}, RingCase{"ring of 1", 1},
                                           RingCase{"ring of 2", 2}, RingCase{"ring of 3", 3},
                                           RingCase{"ring of 7", 7}, RingCase{"ring of 64", 64},
                                           RingCase{"ring of 333", 333}),
                         [](const ::testing::TestParamInfo<RingCase>& which) {
                             std::string name = which.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// Holds the header lock of a file through a handle of its own.
class HeldLock {
public:
    explicit HeldLock(const std::string& path) {
        if (PlatformFileOpen(path.c_str(), PLATFORM_OPEN_EXISTING, &file_) == PLATFORM_OPENED) {
            locked_ = PlatformFileLock(file_, 0, 1000) != 0;
        }
    }
    ~HeldLock() { Release(); }
    bool Locked() const { return locked_; }
    void Release() {
        if (locked_) PlatformFileUnlock(file_, 0, 1000);
        locked_ = false;
        PlatformFileClose(file_);
        file_ = PLATFORM_NO_FILE;
    }

private:
    PlatformFile file_ = PLATFORM_NO_FILE;
    bool locked_ = false;
};

// Lines queued behind a lock that another handle holds, one thread after
// another, then let go together: they go out as one batch (or, on a slow
// machine, a few).
std::vector<Call> QueueBehindLock(const TestModule& module, int threads) {
    std::vector<Call> calls(threads);
    HeldLock held(module.Path());
    EXPECT_TRUE(held.Locked());
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        calls[t].text = LineText(t, 0);
        pool.emplace_back([&, t] {
            calls[t].start = Clock::now();
            calls[t].result = module.Write(calls[t].text);
            calls[t].end = Clock::now();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    held.Release();
    for (std::thread& thread : pool) thread.join();
    return calls;
}

struct FaultCase {
    const char* name;
    uint32_t maxLines;     // the ring is wrapped before the batch when not 0
    int failWrite;         // the n-th write from the batch on fails
    int failSeek;          // the n-th positioning from the batch on fails
    uint32_t code;         // what the lines it carried return
    size_t mostFailed;     // lines one write carries at most
    bool failedLinesStay;  // a failed header leaves its lines written
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class GroupCommitFault : public ::testing::TestWithParam<FaultCase> {};

// Six lines queued behind a held lock meet a failure at a seam in the
// middle of their batch. The calls whose lines the failed operation carried
// fail with its code, each reported once; every other line is written, once
// and in order, and the file stays a sound ring.
TEST_P(GroupCommitFault, AFailedWriteFailsTheLinesItCarried) {
    const FaultCase& c = GetParam();
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    TempFolder folder;
    ModuleOptions options;
    options.maxLines = c.maxLines;
    options.timeout = 20000;
    TestModule module(folder.File("faulty.log"), options);
    // Lines of another writer before, so that the batch's stand among them.
    for (uint32_t i = 0; i <= c.maxLines; ++i) ASSERT_EQ(0u, module.Write(LineText(90, i)));
    std::vector<Call> calls;
    {
        FileApiFault fault;
        // The batch's own reads and writes start once the lock is let go;
        // the countdowns are set while the leader still waits for it.
        std::thread arm([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            fault.failWrite = c.failWrite;
            fault.failSeek = c.failSeek;
        });
        calls = QueueBehindLock(module, 6);
        arm.join();
    }
    std::vector<std::string> failed;
    for (const Call& call : calls) {
        if (call.result == 0) continue;
        EXPECT_EQ(c.code, call.result) << call.text;
        failed.push_back(call.text);
    }
    EXPECT_GE(failed.size(), 1u);
    EXPECT_LE(failed.size(), c.mostFailed);
    size_t reports = 0;
    for (const std::string& text : capture.Strings()) {
        if (text.find("****LOG ERROR") != std::string::npos) ++reports;
    }
    EXPECT_EQ(failed.size(), reports);

    ASSERT_EQ(0u, module.Write(LineText(99, 0)));
    std::string content = ReadWholeFile(module.Path());
    Census census = TakeCensus(content);
    EXPECT_TRUE(census.broken.empty());
    long long marker = MarkerOf(content);
    EXPECT_EQ(marker > 0 ? std::vector<size_t>{static_cast<size_t>(marker)}
                         : std::vector<size_t>(),
              census.separators);
    for (const Call& call : calls) {
        std::string writer = call.text.substr(0, call.text.find(' '));
        size_t times = census.linesByWriter[writer].size();
        if (call.result == 0) {
            EXPECT_EQ(1u, times) << call.text << " written";
        } else if (!c.failedLinesStay) {
            EXPECT_EQ(0u, times) << call.text << " failed but is there";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Seams, GroupCommitFault,
    ::testing::Values(
        // Appending: one write carries the whole batch.
        FaultCase{"appending lines", 0, 1, 0, LOGERR_WRITE_FAILED, 6, false},
        // Wrapped: each line with the separator behind it, then its header;
        // the second line's write fails (writes: line, header, line, ...).
        FaultCase{"second pair in a ring", 50, 3, 0, LOGERR_WRITE_FAILED, 2, false},
        // The first header: the line stays written, and fails with it.
        FaultCase{"header in a ring", 50, 2, 0, LOGERR_WRITE_FAILED, 2, true},
        // Positioning (the header read, the marker's slot read, line,
        // header, line): a read error.
        FaultCase{"positioning in a ring", 50, 0, 5, LOGERR_READ_FAILED, 2, false}),
    [](const ::testing::TestParamInfo<FaultCase>& which) {
        std::string name = which.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Lines queued behind the lock go out together: appended, a batch costs
// one positioning for the header and one for all of its lines, where each
// line alone costs two.
TEST(GroupCommitWrites, QueuedLinesShareOneWrite) {
    TempFolder folder;
    ModuleOptions options;
    options.timeout = 20000;
    TestModule module(folder.File("shared.log"), options);
    ASSERT_EQ(0u, module.Write(LineText(90, 0)));
    const int threads = 6;
    FileApiFault fault;
    std::vector<Call> calls = QueueBehindLock(module, threads);
    for (const Call& call : calls) EXPECT_EQ(0u, call.result) << call.text;
    EXPECT_LT(fault.Seeks().size(), static_cast<size_t>(2 * threads));
    Census census = TakeCensus(ReadWholeFile(module.Path()));
    EXPECT_EQ(static_cast<size_t>(threads + 1), census.linesByWriter.size());
}

// The leader's line "w0.0 0" waits behind a lock held elsewhere and a line
// "w0.1 0" with a Timeout of 300 ms queues behind it, which must give up
// after its Timeout while the lock is still held. Gives how long it waited.
long long QueueHastyLineBehindHeldLock(const TestModule& leader) {
    ModuleOptions hasty;
    hasty.timeout = 300;
    TestModule queued(leader.Path(), hasty);
    HeldLock held(leader.Path());
    EXPECT_TRUE(held.Locked());
    uint32_t leaderResult = 1;
    std::thread waiting([&] { leaderResult = leader.Write("w0.0 0"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Clock::time_point start = Clock::now();
    uint32_t result = queued.Write("w0.1 0");
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_EQ(LOGERR_LOCK_TIMEOUT, result);
    EXPECT_GE(waited.count(), 300);
    held.Release();
    waiting.join();
    EXPECT_EQ(0u, leaderResult);
    return waited.count();
}

// A queued line's Timeout bounds its wait as it bounds a lone writer's: the
// line queued behind a writer that waits much longer for the lock gives up
// once its own Timeout has passed, while the lock is still held.
TEST(GroupCommitTimeout, AQueuedLineWaitsNoLongerThanItsTimeout) {
    TempFolder folder;
    ModuleOptions patient;
    patient.timeout = 30000;
    TestModule leader(folder.File("timeout.log"), patient);
    ASSERT_EQ(0u, leader.Write("first"));
    QueueHastyLineBehindHeldLock(leader);
    Census census = TakeCensus(ReadWholeFile(leader.Path()));
    EXPECT_EQ(1u, census.linesByWriter.count("w0.0"));
    EXPECT_EQ(0u, census.linesByWriter.count("w0.1"));
}

// A queued thread looks out for its wake for twice as long as the file's
// last batch took before it sleeps; after a batch on a slow disk that look
// still ends with its Timeout.
TEST(GroupCommitTimeout, AQueuedLineAfterASlowBatchWaitsNoLongerThanItsTimeout) {
    TempFolder folder;
    ModuleOptions patient;
    patient.timeout = 30000;
    TestModule leader(folder.File("slow.log"), patient);
    ASSERT_EQ(0u, leader.Write("first"));
    const uint32_t slowMs = 1500;
    {
        FileApiFault fault;
        fault.writeDelayMs = slowMs;
        ASSERT_EQ(0u, leader.Write("slow"));
    }
    // Not the twice the slow batch that an unbounded look-out would take.
    EXPECT_LT(QueueHastyLineBehindHeldLock(leader), static_cast<long long>(slowMs));
}

// Each line reaches the debugger output as alone: its 200 characters, with
// the separator line behind it when its own step wrote one, although in a
// batch the next line of the ring took that slot.
TEST(GroupCommitMirror, EveryLineIsMirroredAsIfWrittenAlone) {
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    TempFolder folder;
    ModuleOptions options;
    options.maxLines = 5;
    options.timeout = 20000;
    options.useOutputDebug = 1;
    TestModule module(folder.File("mirrored.log"), options);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(0u, module.Write("filling"));  // marker 2
    capture.Strings(100);
    std::vector<Call> calls = QueueBehindLock(module, 6);
    for (const Call& call : calls) ASSERT_EQ(0u, call.result) << call.text;
    std::map<std::string, std::string> mirrored;
    for (const std::string& text : capture.Strings()) {
        if (text.find("w0.") != std::string::npos) mirrored[TextOf(text.substr(0, 200))] = text;
    }
    ASSERT_EQ(calls.size(), mirrored.size());
    // Six lines from marker 2 in a ring of 5: slots 2, 3, 4 with separators
    // behind them, slot 5 without (the ring is full), slot 1 and 2 with.
    size_t withSeparator = 0;
    for (const auto& [text, mirror] : mirrored) {
        ASSERT_TRUE(mirror.size() == 200 || mirror.size() == 400) << mirror.size();
        EXPECT_EQ("\r\n", mirror.substr(198, 2));
        if (mirror.size() == 400) {
            EXPECT_EQ(SeparatorLine(), mirror.substr(200));
            ++withSeparator;
        }
    }
    EXPECT_EQ(5u, withSeparator);
}

}  // namespace
