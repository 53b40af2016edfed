#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "file_api_fault.h"
#include "log_test_module.h"
#include "logfile/header_lock.h"
#include "logfile/record_writer.h"
#include "slotlog.h"
#include "support/debug_capture.h"
#include "support/process.h"
#include "support/test_environment.h"

namespace {

class RecordWriter : public ::testing::Test {
protected:
    TempFolder folder_;
    std::string Log(const char* name = "ring.log") const { return folder_.File(name); }
};

struct RingStepCase {
    int line;
    size_t slot;       // where the line went
    size_t separator;  // slot of the separator line, 0 for none
    long long marker;  // after the line
    size_t slots;      // lines in the file
};

TEST_F(RecordWriter, RingWithFiveLinesWalksItsSlots) {
    const RingStepCase cases[] = {
        {1, 1, 0, 0, 1},  {2, 2, 0, 0, 2},  {3, 3, 0, 0, 3}, {4, 4, 0, 0, 4},
        {5, 5, 0, 0, 5},  {6, 1, 2, 2, 5},  {7, 2, 3, 3, 5}, {8, 3, 4, 4, 5},
        {9, 4, 5, 5, 5},  {10, 5, 0, 0, 5}, {11, 1, 2, 2, 5},
    };
    ModuleOptions options;
    options.maxLines = 5;
    TestModule module(Log(), options);
    for (const RingStepCase& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line));
        ASSERT_EQ(0u, module.Write("line " + std::to_string(c.line)));
        std::string content = ReadWholeFile(module.Path());
        EXPECT_EQ(kHeaderSize + c.slots * kSlotSize, content.size());
        EXPECT_EQ(c.marker, MarkerOf(content));
        EXPECT_EQ("line " + std::to_string(c.line), TextOf(SlotOf(content, c.slot)));
        for (size_t slot = 1; slot <= c.slots; ++slot) {
            EXPECT_EQ(slot == c.separator, IsSeparator(SlotOf(content, slot))) << "slot " << slot;
        }
    }
}

TEST_F(RecordWriter, SmallAndMissingLimits) {
    struct Case {
        const char* name;
        uint32_t wrapAtMax;
        uint32_t maxLines;
        int lines;
        size_t slots;  // afterwards
        const char* lastInSlot1;
    };
    const Case cases[] = {
        {"one line rewritten", 1, 1, 4, 1, "line 4"},
        {"no limit", 1, 0, 7, 7, "line 1"},
        {"wrap off", 0, 3, 7, 7, "line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleOptions options;
        options.wrapAtMax = c.wrapAtMax;
        options.maxLines = c.maxLines;
        TestModule module(Log(c.name), options);
        for (int i = 1; i <= c.lines; ++i) {
            ASSERT_EQ(0u, module.Write("line " + std::to_string(i)));
        }
        std::string content = ReadWholeFile(module.Path());
        EXPECT_EQ(kHeaderSize + c.slots * kSlotSize, content.size());
        EXPECT_EQ(0, MarkerOf(content));
        EXPECT_EQ(c.lastInSlot1, TextOf(SlotOf(content, 1)));
        EXPECT_EQ(std::string::npos, content.find(SeparatorLine()));
    }
}

TEST_F(RecordWriter, MirrorsExactlyWhatItWrites) {
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    ModuleOptions options;
    options.maxLines = 2;
    options.useOutputDebug = 1;
    TestModule module(Log(), options);
    ASSERT_EQ(0u, module.Write("first"));
    ASSERT_EQ(0u, module.Write("second", false));
    ASSERT_EQ(0u, module.Write("third"));  // closes the ring: line and separator
    std::vector<std::string> strings = capture.WaitFor(3);
    ASSERT_EQ(3u, strings.size());
    std::string content = ReadWholeFile(module.Path());
    EXPECT_EQ(std::string(84, ' ') + "second" + std::string(108, ' ') + "\r\n", strings[1]);
    EXPECT_EQ(400u, strings[2].size());
    EXPECT_EQ(SlotOf(content, 1) + SeparatorLine(), strings[2]);

    ModuleOptions quiet;
    TestModule silent(Log("quiet.log"), quiet);
    ASSERT_EQ(0u, silent.Write("not mirrored"));
    EXPECT_EQ(3u, capture.Strings().size());
}

// A CR or LF in any column would end a line for every text reader: the line
// keeps its slot and shows a blank in its place, in the file and on the
// debugger output alike.
TEST_F(RecordWriter, LineBreaksInColumnsBecomeBlanks) {
    const struct {
        const char* name;
        const char* stem;  // of the module name
        const char* source;
        const char* text;
        bool firstPiece;
        const char* shows;
    } cases[] = {
        {"text", "plain", "main.c", "id=7\r\n26-01-01 00:00:00.00 forged", true,
         " id=7  26-01-01 00:00:00.00 forged "},
        {"continuation", "plain", "main.c", "a\rb\nc\r\n", false, "a b c  "},
        {"module name", "mod\r\nule", "main.c", "text", true, " MOD  ULE"},
        {"source file", "plain", "ma\r\nin.c", "text", true, " ma  in.c "},
    };
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    ModuleOptions options;
    options.useOutputDebug = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestModule module(Log(c.name), options, c.stem);
        size_t before = capture.Strings(0).size();
        ASSERT_EQ(0u, WriteRecord(module.Name(), 260, c.source, 260, 7, c.text, 1024,
                                  c.firstPiece ? 1 : 0));
        std::string content = ReadWholeFile(module.Path());
        ASSERT_EQ(1200u, content.size());
        std::string line = SlotOf(content, 1);
        EXPECT_EQ(std::string::npos, line.substr(0, 198).find_first_of("\r\n")) << line;
        EXPECT_EQ("\r\n", line.substr(198));
        EXPECT_NE(std::string::npos, line.find(c.shows)) << line;
        std::vector<std::string> strings = capture.WaitFor(before + 1);
        ASSERT_EQ(before + 1, strings.size());
        EXPECT_EQ(line, strings.back());
    }
}

// A file of `lines` lines whose header shows `marker`.
std::string LogContent(size_t lines, uint32_t marker) {
    std::string content = FreshHeader();
    std::string field = std::to_string(marker);
    content.replace(222 - field.size(), field.size(), field);
    for (size_t i = 1; i <= lines; ++i) {
        std::string line = std::string(84, ' ') + "old " + std::to_string(i);
        line.resize(198, ' ');
        content += line + "\r\n";
    }
    return content;
}

std::string Report(uint32_t code, const std::string& text, const std::string& path) {
    char number[8];
    snprintf(number, sizeof number, "%05u", code);
    return std::string("****LOG ERROR ") + number + " " + text + path + ".\n";
}

// The first header line's text, without its padding.
std::string BannerText() {
    std::string line = FreshHeader().substr(0, 198);
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// What the writer makes of an existing file without a valid header: a file
// that is recognisably a log file of this format, torn or edited, or whose
// header block is NUL bytes as a crash leaves it (whatever follows), is
// reported damaged and started afresh, an empty one is a new file, and
// anything else is refused and left as it is.
TEST_F(RecordWriter, FilesWithoutAValidHeader) {
    enum Outcome { kNew, kDamaged, kForeign };
    std::string edited = LogContent(4, 0);
    edited.replace(200, 12, "Wrapped  at:");
    std::string otherBanner = edited;
    otherBanner.replace(0, 198, std::string(198, ' '));
    otherBanner.replace(0, 22, "another tracer, v2 log");
    std::string document;
    for (int i = 0; document.size() < 5000; ++i) {
        document += "Paragraph " + std::to_string(i) + " of a document someone typed.\n";
    }
    const std::string nulHeader(1000, '\0');  // as a crash leaves a header block
    std::string records;  // 200-byte records, but the third is shorter
    for (int i = 0; i < 6; ++i) records += std::string(i == 2 ? 150 : 198, 'r') + "\r\n";
    std::string stripped;  // as an editor that trims lines saves it
    for (size_t at = 0; at < LogContent(3, 0).size(); at += 200) {
        std::string line = LogContent(3, 0).substr(at, 198);
        stripped += line.substr(0, line.find_last_not_of(' ') + 1) + "\r\n";
    }
    const struct {
        const char* name;
        std::string content;
        Outcome outcome;
    } cases[] = {
        {"empty", "", kNew},
        {"header cut at 999", FreshHeader().substr(0, 999), kDamaged},
        {"the banner alone", BannerText(), kDamaged},
        {"edited second line", edited, kDamaged},
        {"another banner, every line whole", otherBanner, kDamaged},
        {"line ends turned into LF", Replaced(LogContent(3, 0), "\r\n", "\n"), kDamaged},
        {"header torn at 150, lines after it", FreshHeader().substr(0, 150) +
                                                   LogContent(3, 0).substr(1000), kDamaged},
        {"trailing blanks stripped", stripped, kDamaged},
        {"a few bytes", "a few bytes that are no header", kForeign},
        {"a document", document, kForeign},
        {"a document with CR LF", Replaced(document, "\n", "\r\n"), kForeign},
        {"records that are not all slots", records, kForeign},
        {"NUL bytes only", std::string(1400, '\0'), kDamaged},
        {"a few NUL bytes", std::string(10, '\0'), kDamaged},
        {"a NUL header before whole lines", nulHeader + LogContent(3, 0).substr(1000), kDamaged},
        {"a NUL header, a NUL slot, lines", nulHeader + std::string(200, '\0') +
                                                LogContent(2, 0).substr(1000), kDamaged},
        {"a NUL header before a document", nulHeader + document, kDamaged},
        {"a NUL header before a cut line", nulHeader + LogContent(1, 0).substr(1000, 150),
         kDamaged},
        {"a NUL byte in a document", std::string(1, '\0') + document, kForeign},
        {"the banner cut short", BannerText().substr(0, 20), kForeign},
    };
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestModule module(Log(c.name));
        WriteWholeFile(module.Path(), c.content);
        size_t before = capture.Strings(0).size();
        uint32_t code = module.Write("after the damage");
        std::string content = ReadWholeFile(module.Path());
        std::vector<std::string> strings = capture.WaitFor(before + (c.outcome != kNew));
        if (c.outcome == kForeign) {
            EXPECT_EQ(LOGERR_OPEN_FAILED, code);
            EXPECT_EQ(c.content, content);
            ASSERT_EQ(before + 1, strings.size());
            EXPECT_EQ(Report(7, "Failed to open log file ", module.Path()), strings.back());
            continue;
        }
        EXPECT_EQ(0u, code);
        EXPECT_EQ(FreshHeader(), content.substr(0, 1000));
        EXPECT_EQ(1200u, content.size());
        EXPECT_EQ("after the damage", TextOf(SlotOf(content, 1)));
        ASSERT_EQ(before + (c.outcome == kDamaged), strings.size());
        if (c.outcome == kDamaged) {
            EXPECT_EQ(Report(13, "Invalid or damaged log file ", module.Path()), strings.back());
        }
    }
}

// A creator that finds the header block locked at its one attempt leaves the
// new file empty to the lock's holder: the next line gives it its header,
// with no damage report.
TEST_F(RecordWriter, NewFileLeftEmptyByItsCreatorIsNoDamage) {
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    ModuleOptions options;
    options.timeout = 2000;
    TestModule module(folder_.File("new" + std::string(1, PlatformPathSeparator()) + "racing.log"),
                      options);
    {
        FileApiFault fault;
        fault.failLock = 1;  // the creator's attempt
        ASSERT_EQ(0u, module.Write("first line"));
    }
    std::string content = ReadWholeFile(module.Path());
    EXPECT_EQ(FreshHeader(), content.substr(0, 1000));
    EXPECT_EQ(1200u, content.size());
    EXPECT_EQ("first line", TextOf(SlotOf(content, 1)));
    EXPECT_TRUE(capture.Strings().empty());
}

TEST_F(RecordWriter, BoundariesOfTheRingAndOf32Bits) {
    const uint64_t kNoFake = 0;
    const uint32_t kGone = 0xFFFFFFFFu;  // no line written
    const struct {
        const char* name;
        size_t lines;
        uint32_t marker;
        uint32_t wrapAtMax;
        uint32_t maxLines;
        uint64_t size;        // reported by the size query
        uint32_t code;
        uint32_t lineOffset;  // where the line went
        bool separator;       // in the slot after it
        long long markerAfter;
    } cases[] = {
        {"limit lowered below the lines", 7, 0, 1, 3, kNoFake, 0, 1000 + 7 * 200, false, 0},
        {"marker beyond the end", 3, 9, 1, 5, kNoFake, 0, 1000 + 8 * 200, true, 10},
        {"last slot below 4 GiB", 1, 0, 0, 0, 4294967000ull, 0, 4294967000u, false, 0},
        {"full file, wrap off, no limit", 1, 0, 0, 0, 4294967200ull, 0, 1000, false, 0},
        {"full file, wrap off, limit 1", 1, 0, 0, 1, 4294967200ull, 0, 1000, false, 0},
        {"full file, wrap off, limit 9", 1, 0, 0, 9, 4294967200ull, 0, 1000, true, 2},
        {"full file, wrap on, big limit", 1, 0, 1, 30000000, 4294967200ull, 0, 1000, true, 2},
        {"marker on the last slot", 1, 21474831, 1, 5, 4294967200ull, 0, 4294967000u, false, 0},
        {"separator past the last slot", 1, 21474831, 1, 5, kNoFake, LOGERR_READ_FAILED, kGone,
         false, 21474831},
        {"marker past the last slot", 1, 21474832, 1, 5, kNoFake, LOGERR_READ_FAILED, kGone, false,
         21474832},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleOptions options;
        options.wrapAtMax = c.wrapAtMax;
        options.maxLines = c.maxLines;
        TestModule module(Log(c.name), options);
        std::string before = LogContent(c.lines, c.marker);
        WriteWholeFile(module.Path(), before);
        FileApiFault fault;
        fault.fakeSize = c.size;
        ASSERT_EQ(c.code, module.Write("new"));
        std::string content = ReadWholeFile(module.Path());
        EXPECT_EQ(c.markerAfter, MarkerOf(content));
        std::vector<uint32_t> beyond = fault.WritesBeyond();
        if (c.lineOffset == kGone) {
            EXPECT_EQ(before, content);
            EXPECT_TRUE(beyond.empty());
        } else if (c.lineOffset >= (1u << 30)) {
            ASSERT_EQ(1u, beyond.size());
            EXPECT_EQ(c.lineOffset, beyond[0]);
        } else {
            ASSERT_GE(content.size(), c.lineOffset + 200u);
            EXPECT_EQ("new", TextOf(content.substr(c.lineOffset, 200)));
            EXPECT_EQ(c.separator, content.compare(c.lineOffset + 200, 200, SeparatorLine()) == 0);
            EXPECT_TRUE(beyond.empty());
        }
    }
}

// A wrapped ring whose marker names a slot without the separator, as a
// power loss leaves it (the header on the disk and not the slots, or the
// slots and not the header) or a writer killed between a line and its
// header: the next line goes where the only separator near the marker
// stands, and the ring has one separator again, at its marker. Without one
// such separator the marker is used as it is.
TEST_F(RecordWriter, RingPutRightWhereItsMarkerMissesTheSeparator) {
    const struct {
        const char* name;
        uint32_t marker;
        std::vector<size_t> separators;  // slots of the 10 that hold one
        size_t newAt;                    // where the next line goes
        long long markerAfter;
    } cases[] = {
        {"killed between a line and its header", 4, {5}, 5, 6},
        {"header on the disk, slots not", 6, {4}, 4, 5},
        {"slots on the disk, header not", 4, {6}, 6, 7},
        {"no separator", 4, {}, 4, 5},
        {"no separator, marker on the last slot", 10, {}, 10, 0},
        {"two separators", 4, {2, 7}, 4, 5},
        {"the separator at the marker", 4, {4}, 4, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleOptions options;
        options.maxLines = 10;
        TestModule module(Log(c.name), options);
        std::string before = LogContent(10, c.marker);
        for (size_t slot : c.separators) before.replace(kHeaderSize + (slot - 1) * kSlotSize, kSlotSize, SeparatorLine());
        WriteWholeFile(module.Path(), before);
        ASSERT_EQ(0u, module.Write("new"));
        std::string content = ReadWholeFile(module.Path());
        ASSERT_EQ(before.size(), content.size());
        EXPECT_EQ(c.markerAfter, MarkerOf(content));
        EXPECT_EQ("new", TextOf(SlotOf(content, c.newAt)));
        std::vector<size_t> separators;
        for (size_t slot = 1; slot <= 10; ++slot) {
            if (IsSeparator(SlotOf(content, slot))) separators.push_back(slot);
        }
        std::vector<size_t> expected = c.separators;
        if (c.markerAfter > 0 && (c.separators.size() == 1 || c.separators.empty())) {
            expected = {static_cast<size_t>(c.markerAfter)};
        } else if (c.markerAfter > 0) {
            expected.push_back(static_cast<size_t>(c.markerAfter));
            std::sort(expected.begin(), expected.end());
        }
        if (c.markerAfter == 0) expected.clear();
        EXPECT_EQ(expected, separators);
    }
}

TEST_F(RecordWriter, FailuresAreReportedAndLeaveTheFileKnown) {
    std::string damaged = LogContent(2, 0);
    damaged[205] = '#';
    const struct {
        const char* name;
        std::string content;
        uint32_t maxLines;
        std::atomic<int> FileApiFault::*fault;
        int which;
        uint32_t code;
        std::string report;  // the last one; a damaged file gives its own first
        std::string after;   // the file afterwards
    } cases[] = {
        {"line write", LogContent(2, 0), 0, &FileApiFault::failWrite, 1, LOGERR_WRITE_FAILED,
         "Log file write error on ", LogContent(2, 0)},
        {"size", LogContent(2, 0), 0, &FileApiFault::failSize, 1, LOGERR_READ_FAILED,
         "Read error on log file ", LogContent(2, 0)},
        {"slot seek", LogContent(2, 0), 0, &FileApiFault::failSeek, 2, LOGERR_READ_FAILED,
         "Read error on log file ", LogContent(2, 0)},
        {"lock", LogContent(2, 0), 0, &FileApiFault::failLock, 1, LOGERR_LOCK_TIMEOUT,
         "Timeout encountered while waiting to lock log file ", LogContent(2, 0)},
        {"header read", LogContent(2, 0), 0, &FileApiFault::failRead, 1, LOGERR_READ_FAILED,
         "Read error on log file ", LogContent(2, 0)},
        {"emptying a damaged file", damaged, 0, &FileApiFault::failTruncate, 1,
         LOGERR_OPEN_FAILED, "Failed to open log file ", damaged},
        {"header of the emptied file", damaged, 0, &FileApiFault::failWrite, 1,
         LOGERR_WRITE_FAILED, "Log file write error on ", ""},
        {"marker after emptying", damaged, 0, &FileApiFault::failRead, 2, LOGERR_READ_FAILED,
         "Read error on log file ", FreshHeader()},
    };
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleOptions options;
        options.maxLines = c.maxLines;
        TestModule module(Log(c.name), options);
        WriteWholeFile(module.Path(), c.content);
        size_t before = capture.Strings(0).size();
        {
            FileApiFault fault;
            (fault.*c.fault).store(c.which);
            EXPECT_EQ(c.code, module.Write("lost"));
        }
        EXPECT_EQ(c.after, ReadWholeFile(module.Path()));
        size_t reports = c.content == damaged ? 2 : 1;
        std::vector<std::string> strings = capture.WaitFor(before + reports);
        ASSERT_EQ(before + reports, strings.size());
        EXPECT_EQ(Report(c.code, c.report, module.Path()), strings.back());
        if (reports == 2) {
            EXPECT_EQ(Report(13, "Invalid or damaged log file ", module.Path()), strings[before]);
        }
    }
}

TEST_F(RecordWriter, FailedHeaderRewriteKeepsTheLine) {
    ModuleOptions options;
    options.maxLines = 2;
    TestModule module(Log(), options);
    WriteWholeFile(module.Path(), LogContent(2, 0));
    FileApiFault fault;
    fault.failWrite = 2;  // the line goes in, the header does not
    EXPECT_EQ(LOGERR_WRITE_FAILED, module.Write("closes the ring"));
    std::string content = ReadWholeFile(module.Path());
    EXPECT_EQ(0, MarkerOf(content));
    EXPECT_EQ("closes the ring", TextOf(SlotOf(content, 1)));
    EXPECT_TRUE(IsSeparator(SlotOf(content, 2)));
}

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Timeout 0 is one attempt at once. A Timeout of T milliseconds waits T
// milliseconds by the clock, in attempts between sleeps, and ends within one
// step of it.
const uint32_t kLockTimeouts[] = {0, 100, 250, 1000};

// The longest that a sleep of one step and an attempt at the held lock take
// on this machine at the moment, of a few, in milliseconds: how late a wait
// may end.
long long LongestStepMs(const std::string& path) {
    PlatformFile file = PLATFORM_NO_FILE;
    EXPECT_EQ(PLATFORM_OPENED, PlatformFileOpen(path.c_str(), PLATFORM_OPEN_EXISTING, &file));
    long long longest = 0;
    for (int i = 0; i < 10; ++i) {
        Clock::time_point start = Clock::now();
        PlatformSleep(SLOTLOG_LOCK_STEP_MS);
        if (PlatformFileLock(file, 0, 1000)) PlatformFileUnlock(file, 0, 1000);
        long long us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start)
                           .count();
        if (us > longest) longest = us;
    }
    PlatformFileClose(file);
    return (longest + 999) / 1000;
}

// Writes with each timeout while the header block stays locked elsewhere;
// the file must be left as it was. A wait that ended later than its budget
// is measured again, up to three times: other work on the machine may hold
// up one sleep beyond the steps measured around it, while a wait that runs
// long by design does so every time.
void ExpectTimeouts(const std::string& path) {
    std::string before = ReadWholeFile(path);
    for (uint32_t timeout : kLockTimeouts) {
        SCOPED_TRACE("Timeout " + std::to_string(timeout));
        ModuleOptions options;
        options.timeout = timeout;
        TestModule module(path, options);
        long long step = 0;
        long long elapsed = 0;
        int attempts = 0;
        for (int run = 1; run <= 3; ++run) {
            step = LongestStepMs(path);
            {
                FileApiFault fault;
                Clock::time_point start = Clock::now();
                EXPECT_EQ(LOGERR_LOCK_TIMEOUT, module.Write("waits"));
                elapsed = MillisecondsSince(start);
                attempts = fault.LockAttempts();
            }
            step = std::max(step, LongestStepMs(path));
            if (elapsed <= timeout + 2 * step + 5) break;
            std::cout << "Timeout " << timeout << ", run " << run << ": " << elapsed
                      << " ms, one step up to " << step << " ms\n";
        }
        SCOPED_TRACE("one step up to " + std::to_string(step) + " ms");
        if (timeout == 0) {
            EXPECT_EQ(1, attempts);
        } else {
            EXPECT_GE(attempts, 2);
            // At most one a millisecond, and a seat now and then.
            EXPECT_LE(attempts, static_cast<int>(timeout + timeout / SLOTLOG_ROOM_PERIOD_MS + 10));
            EXPECT_GE(elapsed, timeout);
        }
        // The open, the report and the close take their share too.
        EXPECT_LE(elapsed, timeout + 2 * step + 5);
    }
    EXPECT_EQ(before, ReadWholeFile(path));
}

TEST_F(RecordWriter, LockHeldByAnotherHandleOfThisProcess) {
    TestModule module(Log());
    ASSERT_EQ(0u, module.Write("first"));
    PlatformFile other = PLATFORM_NO_FILE;
    ASSERT_EQ(PLATFORM_OPENED, PlatformFileOpen(module.Path().c_str(), PLATFORM_OPEN_EXISTING, &other));
    ASSERT_EQ(1, PlatformFileLock(other, 0, 1000));
    ExpectTimeouts(module.Path());
    // A third handle opened and closed meanwhile drops nobody's lock.
    EXPECT_EQ(LOGERR_LOCK_TIMEOUT, module.Write("still locked"));
    PlatformFileUnlock(other, 0, 1000);
    EXPECT_EQ(0u, module.Write("unlocked"));
    PlatformFileClose(other);
    EXPECT_EQ(2u, SlotCount(ReadWholeFile(module.Path())));
}

// Starts the log writer helper and waits until it has created `ready`.
void StartHelper(ChildProcess* child, const std::vector<std::string>& arguments,
                 const std::string& ready) {
    ASSERT_TRUE(child->Start(HelperProgramPath("log_writer_helper"), arguments));
    Clock::time_point start = Clock::now();
    while (!FileExists(ready) && MillisecondsSince(start) < 30000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(FileExists(ready));
}

TEST_F(RecordWriter, LockHeldByAnotherProcess) {
    TestModule module(Log());
    ASSERT_EQ(0u, module.Write("first"));
    std::string ready = Log("ready");
    std::string release = Log("release");
    ChildProcess holder;
    ASSERT_NO_FATAL_FAILURE(StartHelper(&holder, {"hold", module.Path(), ready, release}, ready));
    ExpectTimeouts(module.Path());
    WriteWholeFile(release, "");
    EXPECT_EQ(0, holder.Wait());
    EXPECT_EQ(0u, module.Write("after the holder"));
    EXPECT_EQ(2u, SlotCount(ReadWholeFile(module.Path())));
}

// A module that waits up to the default Timeout, its log holding one line.
class WaitingWriter : public RecordWriter {
protected:
    static ModuleOptions Waiting() {
        ModuleOptions options;
        options.timeout = 2000;
        return options;
    }
    void SetUp() override { ASSERT_EQ(0u, module.Write("first")); }
    TestModule module{Log(), Waiting()};
};

// A reader's shared lock from the end of the header block to the end of the
// file and beyond (as lockf or a backup tool takes one) covers the waiting
// room but seats nobody: each line still makes its first attempt at once,
// where a sleep would cost it a millisecond at least. The quickest lines
// are compared (other work on the machine only ever adds time), and a round
// that finds them apart is measured again, up to three times: a sleep by
// design costs its millisecond in every round.
TEST_F(WaitingWriter, ReaderLockOverTheWaitingRoomCostsNoSleep) {
    PlatformFile reader = PLATFORM_NO_FILE;
    ASSERT_EQ(PLATFORM_READ_OPENED, PlatformFileOpenRead(module.Path().c_str(), &reader));
    const uint32_t length = 0xFFFFFFFFu - 1000;
    auto timedWrite = [&](const std::string& text) {
        Clock::time_point start = Clock::now();
        EXPECT_EQ(0u, module.Write(text));
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    double covered = 0;
    double free = 0;
    size_t lines = 1;
    for (int round = 1; round <= 3; ++round) {
        covered = free = 1e9;
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(PLATFORM_LOCK_TAKEN, PlatformFileLockShared(reader, 1000, length));
            covered = std::min(covered, timedWrite("covered " + std::to_string(i)));
            PlatformFileUnlock(reader, 1000, length);
            free = std::min(free, timedWrite("free " + std::to_string(i)));
            lines += 2;
        }
        if (covered < free + 0.8) break;
        std::cout << "round " << round << ": quickest covered " << covered << " ms, free " << free
                  << " ms\n";
    }
    PlatformFileClose(reader);
    EXPECT_LT(covered, free + 0.8) << "quickest ms, covered against free";
    EXPECT_EQ(lines, SlotCount(ReadWholeFile(module.Path())));
}

// A writer that has waited is not passed over: while another process takes
// the lock again the moment it lets go of it, holding it a while each time,
// a waiting line gets its turn well within its Timeout, line after line.
TEST_F(WaitingWriter, WaiterIsNotPassedOverByAWriterThatComesRightBack) {
    std::string ready = Log("ready");
    std::string stop = Log("stop");
    ChildProcess hog;
    ASSERT_NO_FATAL_FAILURE(StartHelper(&hog, {"hog", module.Path(), "200", ready, stop}, ready));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0u, module.Write("waited " + std::to_string(i)));
    WriteWholeFile(stop, "");
    EXPECT_EQ(0, hog.Wait());
    EXPECT_EQ(4u, SlotCount(ReadWholeFile(module.Path())));
}

// A seated waiter leaves the waiting room now and then, so that the file is
// free of locks for a moment: Wine keeps the descriptor of every handle
// closed while the file has any lock, and runs out of them. While a writer
// waits seated (every attempt at the header failing), handles of the file
// are opened and closed more often than Wine has descriptors.
TEST_F(WaitingWriter, SeatedWaiterLetsTheFileBeFreeOfLocksNowAndThen) {
    ModuleOptions options;
    options.timeout = 120000;
    TestModule patient(module.Path(), options);
    FileApiFault fault;
    fault.headerLocksFail = true;
    std::thread waiter([&] { EXPECT_EQ(0u, patient.Write("seated")); });
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * SLOTLOG_SEAT_AFTER_MS));
    int failed = 0;
    for (int i = 0; i < 25000 && failed == 0; ++i) {
        PlatformFile file = PLATFORM_NO_FILE;
        if (PlatformFileOpen(module.Path().c_str(), PLATFORM_OPEN_EXISTING, &file) != PLATFORM_OPENED) {
            ++failed;
            continue;
        }
        PlatformFileClose(file);
    }
    fault.headerLocksFail = false;
    waiter.join();
    EXPECT_EQ(0, failed) << "opens failed while a waiter sat";
    EXPECT_EQ(2u, SlotCount(ReadWholeFile(module.Path())));
}

}  // namespace
