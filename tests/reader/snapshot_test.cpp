#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "file_api_fault.h"
#include "logfile/log_format.h"
#include "reader/log_entries.h"
#include "reader_support.h"
#include "support/process.h"
#include "support/test_environment.h"

namespace {

// A ring of `maxLines` (0: no limit) after `lines` lines, read with buffers
// of several sizes: always the newest lines the ring holds, oldest first.
TEST(LogSnapshot, GivesTheLinesInTheOrderOfWriting) {
    const struct {
        uint32_t maxLines;
        int lines;
        uint32_t marker;  // in the file afterwards
    } cases[] = {
        {5, 3, 0},    // not full yet
        {5, 5, 0},    // full, not wrapped
        {5, 6, 2},    // wrapped: slot 1 newest, separator in slot 2
        {5, 8, 4},
        {5, 9, 5},    // the separator in the last slot
        {5, 10, 0},   // the last slot filled: marker 0 again
        {5, 13, 4},
        {1, 4, 0},    // one line, rewritten
        {0, 7, 0},    // no limit
        {40, 131, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxLines) + " lines, " + std::to_string(c.lines) + " written");
        TempFolder folder;
        ModuleOptions options;
        options.maxLines = c.maxLines;
        TestModule module(folder.File("ring.log"), options, "reader");
        ASSERT_TRUE(WriteNumbered(module, "n", 0, c.lines));
        int slots = c.maxLines == 0 ? c.lines : std::min<int>(c.lines, c.maxLines);
        int held = slots - (c.marker > 0 ? 1 : 0);
        for (uint32_t bufferSlots : {1u, 2u, 3u, 7u, 4096u}) {
            SnapshotRead read = ReadSnapshot(module.Path(), bufferSlots);
            ASSERT_EQ(uint32_t{LOG_READ_OK}, read.result);
            EXPECT_EQ(c.marker, read.snapshot.look.marker);
            EXPECT_EQ(Numbered("n", c.lines - held, c.lines), read.texts) << bufferSlots;
            EXPECT_EQ(0u, read.snapshot.overwritten);
        }
    }
}

// Writers go on while a snapshot is read a slot at a time: what they
// overwrite before it is read is skipped and counted, and nothing newer
// than the snapshot is handed out.
TEST(LogSnapshot, SkipsTheSlotsWritersOverwriteMeanwhile) {
    const int kRing = 10;
    const struct {
        int readFirst;   // slots read before the writers go on
        int writes;      // lines written then
        int skipped;     // lines of the snapshot lost to them
    } cases[] = {
        {2, 0, 0}, {2, 1, 0}, {2, 2, 0}, {2, 5, 3}, {0, 3, 3}, {6, 4, 0}, {3, 9, 6}, {1, 8, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.readFirst) + " read, " + std::to_string(c.writes) +
                     " written");
        TempFolder folder;
        ModuleOptions options;
        options.maxLines = kRing;
        TestModule module(folder.File("ring.log"), options, "reader");
        ASSERT_TRUE(WriteNumbered(module, "old", 0, 24));  // wrapped: marker 5
        std::vector<char> buffer(SLOTLOG_SLOT_SIZE);
        LogSnapshot snapshot;
        ASSERT_EQ(uint32_t{LOG_READ_OK},
                  LogSnapshotOpen(&snapshot, module.Path().c_str(), buffer.data(), 200));
        ASSERT_EQ(5u, snapshot.look.marker);
        std::vector<std::string> texts;
        LogSlotView view;
        // The separator comes first; it is no line of the snapshot's.
        for (int i = 0; i <= c.readFirst && LogSnapshotNext(&snapshot, &view); ++i) {
            if (i > 0) texts.push_back(TextOfSlot(view.bytes));
        }
        ASSERT_TRUE(WriteNumbered(module, "new", 0, c.writes));
        while (LogSnapshotNext(&snapshot, &view)) texts.push_back(TextOfSlot(view.bytes));
        LogSnapshotClose(&snapshot);

        std::vector<std::string> expected = Numbered("old", 15, 24);
        expected.erase(expected.begin() + c.readFirst, expected.begin() + c.readFirst + c.skipped);
        EXPECT_EQ(expected, texts);
        EXPECT_EQ(static_cast<uint32_t>(c.skipped), snapshot.overwritten);
    }
}

// A file started afresh while it is read (a writer found its header
// damaged): the snapshot ends there and says so. What it did not read is
// not counted as overwritten: nobody knows that it was.
TEST(LogSnapshot, StopsWhenTheFileIsStartedAfresh) {
    TempFolder folder;
    ModuleOptions options;
    options.maxLines = 50;
    TestModule module(folder.File("ring.log"), options, "reader");
    ASSERT_TRUE(WriteNumbered(module, "old", 0, 30));
    std::vector<char> buffer(4 * SLOTLOG_SLOT_SIZE);
    LogSnapshot snapshot;
    ASSERT_EQ(uint32_t{LOG_READ_OK}, LogSnapshotOpen(&snapshot, module.Path().c_str(),
                                                     buffer.data(), 4 * SLOTLOG_SLOT_SIZE));
    std::vector<std::string> texts;
    LogSlotView view;
    for (int i = 0; i < 3 && LogSnapshotNext(&snapshot, &view); ++i) {
        texts.push_back(TextOfSlot(view.bytes));
    }
    DamageLogHeader(module.Path());
    ASSERT_EQ(0u, module.Write("new"));  // empties the file and writes slot 1
    while (LogSnapshotNext(&snapshot, &view)) texts.push_back(TextOfSlot(view.bytes));
    LogSnapshotClose(&snapshot);
    EXPECT_EQ(1u, snapshot.restarted);
    EXPECT_EQ(Numbered("old", 0, 4), texts);  // the chunk read before
    EXPECT_EQ(0u, snapshot.overwritten);
}

// Read-only files and file systems without locks (read-only media, some
// network shares) are read all the same; a damaged header leaves the slots
// in slot order; what cannot be opened says why.
TEST(LogSnapshot, OpensWhatItCanRead) {
    TempFolder folder;
    ModuleOptions options;
    options.maxLines = 4;
    TestModule module(folder.File("ring.log"), options, "reader");
    ASSERT_TRUE(WriteNumbered(module, "n", 0, 6));  // marker 3: n4 n5 sep n2 n3

    namespace fs = std::filesystem;
    fs::permissions(module.Path(), fs::perms::owner_read | fs::perms::group_read |
                                       fs::perms::others_read);
    SnapshotRead read = ReadSnapshot(module.Path(), 16);
    EXPECT_EQ(uint32_t{LOG_READ_OK}, read.result);
    EXPECT_EQ(Numbered("n", 3, 6), read.texts);
    {
        FileApiFault fault;
        fault.noSharedLocks = true;
        read = ReadSnapshot(module.Path(), 16);
        EXPECT_EQ(Numbered("n", 3, 6), read.texts);
        EXPECT_EQ(0u, read.snapshot.locking);
    }
    fs::permissions(module.Path(), fs::perms::owner_write, fs::perm_options::add);

    DamageLogHeader(module.Path());
    read = ReadSnapshot(module.Path(), 16);
    EXPECT_EQ(0u, read.snapshot.look.headerValid);
    EXPECT_EQ((std::vector<std::string>{"n4", "n5", "n3"}), read.texts);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 4}), read.slots);

    EXPECT_EQ(uint32_t{LOG_READ_MISSING}, ReadSnapshot(folder.File("none.log"), 16).result);
    EXPECT_EQ(uint32_t{LOG_READ_MISSING},
              ReadSnapshot(folder.File("none") + "/x.log", 16).result);
    EXPECT_EQ(uint32_t{LOG_READ_NOT_FILE}, ReadSnapshot(folder.Path(), 16).result);
}

// Entries: a first line and the continuation lines after it; an unparsable
// slot is kept whole with its slot number, and the continuation lines after
// it have no first line. An entry longer than the reader holds comes in
// parts.
TEST(LogEntries, AssemblesFirstAndContinuationLines) {
    TempFolder folder;
    TestModule module(folder.File("entries.log"), ModuleOptions(), "reader");
    ASSERT_EQ(0u, module.Write("tail of an entry", false));  // no first line before it
    ASSERT_EQ(0u, module.Write("one"));
    ASSERT_EQ(0u, module.Write("two"));
    ASSERT_EQ(0u, module.Write("two, on", false));
    ASSERT_EQ(0u, module.Write("two, and on", false));
    ASSERT_EQ(0u, module.Write("broken"));
    ASSERT_EQ(0u, module.Write("after the broken one", false));
    ASSERT_EQ(0u, module.Write("long"));
    for (int i = 0; i < 5; ++i) ASSERT_EQ(0u, module.Write("part " + std::to_string(i), false));
    std::string content = ReadWholeFile(module.Path());
    content[kHeaderSize + 5 * kSlotSize + 36] = 'z';  // "broken": its process id
    WriteWholeFile(module.Path(), content);

    std::vector<char> chunk(3 * SLOTLOG_SLOT_SIZE);
    std::vector<char> lines(4 * SLOTLOG_SLOT_SIZE);
    std::vector<uint32_t> slots(4);
    LogSnapshot snapshot;
    ASSERT_EQ(uint32_t{LOG_READ_OK}, LogSnapshotOpen(&snapshot, module.Path().c_str(),
                                                     chunk.data(), 3 * SLOTLOG_SLOT_SIZE));
    LogEntryReader reader;
    LogEntryReaderInit(&reader, &snapshot, lines.data(), slots.data(), 4);
    struct Seen {
        uint32_t kind;
        std::vector<uint32_t> slots;
        std::string first;  // the text of line 0
        uint32_t cut;
        bool operator==(const Seen& o) const {
            return kind == o.kind && slots == o.slots && first == o.first && cut == o.cut;
        }
    };
    std::vector<Seen> seen;
    LogEntry entry;
    while (LogEntryNext(&reader, &entry)) {
        std::string first(entry.fields.text, entry.fields.textLength);
        if (entry.kind != LOG_ENTRY_RAW) first = TextOfSlot(entry.lines);
        seen.push_back({entry.kind, std::vector<uint32_t>(entry.slots, entry.slots + entry.lineCount),
                        first, entry.cut});
    }
    LogSnapshotClose(&snapshot);
    std::string raw = content.substr(kHeaderSize + 5 * kSlotSize, 198);
    raw.erase(raw.find_last_not_of(' ') + 1);
    const std::vector<Seen> expected = {
        {LOG_ENTRY_CONTINUED, {1}, "tail of an entry", 0},
        {LOG_ENTRY_FIRST, {2}, "one", 0},
        {LOG_ENTRY_FIRST, {3, 4, 5}, "two", 0},
        {LOG_ENTRY_RAW, {6}, raw, 0},
        {LOG_ENTRY_CONTINUED, {7}, "after the broken one", 0},
        {LOG_ENTRY_FIRST, {8, 9, 10, 11}, "long", 1},
        {LOG_ENTRY_CONTINUED, {12, 13}, "part 3", 0},
    };
    ASSERT_EQ(expected.size(), seen.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(expected[i] == seen[i]) << i;
}

// Writer processes and threads write a wrapping ring while reader threads
// take snapshot after snapshot, one of them a slot at a time so that the
// writers overtake it: no writer ever misses its lock (the readers hold it
// only briefly, and shared), and every snapshot is consistent: each writer
// thread's lines stand in it in order, without a gap except where the
// snapshot skipped slots the writers overwrote first.
TEST(LogSnapshot, ConsistentWhileManyWritersWrite) {
    const int kProcesses = 4;
    const int kThreads = 3;
    const int kLines = 400;
    TempFolder folder;
    std::string log = folder.File("shared.log");
    ModuleOptions options;
    options.maxLines = 300;
    TestModule module(log, options, "reader");
    ASSERT_EQ(0u, module.Write("start"));

    std::atomic<bool> done{false};
    std::atomic<int> snapshots{0};
    std::vector<std::string> faults;
    std::mutex faultsMutex;
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            while (!done.load()) {
                SnapshotRead read = ReadSnapshot(log, r == 0 ? 1 : 64);
                std::map<std::string, std::pair<int, int>> last;  // number, gaps before
                int gaps = 0;
                for (size_t i = 0; i < read.texts.size(); ++i) {
                    gaps += read.afterGap[i] ? 1 : 0;
                    std::istringstream words(read.texts[i]);
                    std::string writer;
                    int number = 0;
                    if (!(words >> writer >> number)) continue;
                    auto found = last.find(writer);
                    if (found != last.end() &&
                        (number <= found->second.first ||
                         (number != found->second.first + 1 && gaps == found->second.second))) {
                        std::lock_guard<std::mutex> guard(faultsMutex);
                        faults.push_back(writer + " " + std::to_string(found->second.first) +
                                         " then " + std::to_string(number));
                    }
                    last[writer] = {number, gaps};
                }
                ++snapshots;
            }
        });
    }
    std::vector<ChildProcess> writers(kProcesses);
    for (int p = 0; p < kProcesses; ++p) {
        ASSERT_TRUE(writers[p].Start(HelperProgramPath("log_writer_helper"),
                                     {"write", log, std::to_string(p), std::to_string(kThreads),
                                      std::to_string(kLines), "1", "300", "2000"}));
    }
    for (ChildProcess& writer : writers) EXPECT_EQ(0, writer.Wait());  // no failed write
    done = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_GT(snapshots.load(), 3);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();

    SnapshotRead last = ReadSnapshot(log, 4096);
    EXPECT_EQ(299u, last.texts.size());  // a full ring: 300 slots, one the separator
}

}  // namespace
