#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>

#include "logfile/log_format.h"
#include "reader/log_follower.h"
#include "reader_support.h"
#include "support/test_environment.h"

namespace {

// What a follower delivered: each entry as its texts joined by "+", each
// event by name and count.
struct Delivered {
    std::vector<std::string> entries;
    std::vector<std::string> events;
    uint64_t lost = 0;

    static void OnEntry(void* context, const LogEntry* entry) {
        std::string texts;
        for (uint32_t i = 0; i < entry->lineCount; ++i) {
            if (i > 0) texts += "+";
            texts += TextOfSlot(entry->lines + static_cast<size_t>(i) * SLOTLOG_SLOT_SIZE);
        }
        static_cast<Delivered*>(context)->entries.push_back(texts);
    }
    static void OnEvent(void* context, uint32_t event, uint64_t count, uint32_t atLeast,
                        uint32_t) {
        static const char* const kNames[] = {"", "gone", "damaged", "restarted", "lost", "cut"};
        Delivered* delivered = static_cast<Delivered*>(context);
        delivered->events.push_back(kNames[event]);
        if (event == LOG_FOLLOW_LOST) delivered->lost += count;
        EXPECT_TRUE(event != LOG_FOLLOW_LOST || atLeast || count > 0);
    }
    LogFollowSink Sink() { return {this, OnEntry, OnEvent}; }
    void Clear() { *this = Delivered(); }
};

struct Follower {
    explicit Follower(std::string path) : path_(std::move(path)) {
        view_ = {chunk_.data(), static_cast<uint32_t>(chunk_.size()), lines_.data(),
                 slots_.data(), static_cast<uint32_t>(slots_.size())};
    }
    uint32_t Start(uint32_t last, bool flush = true) {
        LogFollowSink sink = delivered.Sink();
        return LogFollowStart(&state, path_.c_str(), last, &view_, &sink, flush);
    }
    uint32_t Poll(bool flush = true) {
        LogFollowSink sink = delivered.Sink();
        return LogFollowPoll(&state, path_.c_str(), &view_, &sink, flush);
    }
    LogFollowState state = {};
    Delivered delivered;

private:
    std::string path_;
    std::vector<char> chunk_ = std::vector<char>(8 * SLOTLOG_SLOT_SIZE);
    std::vector<char> lines_ = std::vector<char>(64 * SLOTLOG_SLOT_SIZE);
    std::vector<uint32_t> slots_ = std::vector<uint32_t>(64);
    LogFollowBuffers view_;
};

// Between two looks writers add a few lines, none, or more than the ring
// holds: each line is delivered once, in order; what the ring overwrote
// before the look is counted as lost (a lower bound), never delivered.
TEST(LogFollower, DeliversEveryLineOnceAsTheRingMoves) {
    const int kRing = 20;  // 19 lines and the separator once wrapped
    const int rounds[] = {3, 0, 7, 12, 18, 19, 1, 25, 40, 5, 0, 16};
    TempFolder folder;
    ModuleOptions options;
    options.maxLines = kRing;
    TestModule module(folder.File("ring.log"), options, "reader");
    ASSERT_TRUE(WriteNumbered(module, "n", 0, 30));
    Follower follower(module.Path());
    ASSERT_EQ(uint32_t{LOG_READ_OK}, follower.Start(0));
    EXPECT_TRUE(follower.delivered.entries.empty());
    int next = 30;
    for (int writes : rounds) {
        SCOPED_TRACE(std::to_string(writes) + " written");
        follower.delivered.Clear();
        ASSERT_TRUE(WriteNumbered(module, "n", next, next + writes));
        ASSERT_EQ(uint32_t{LOG_READ_OK}, follower.Poll());
        // A full ring holds all its slots' lines until it wraps again.
        int present = kRing - (MarkerOf(ReadWholeFile(module.Path())) > 0 ? 1 : 0);
        int held = std::min(writes, present);
        EXPECT_EQ(Numbered("n", next + writes - held, next + writes), follower.delivered.entries);
        int lost = writes - held;
        if (lost == 0) {
            EXPECT_TRUE(follower.delivered.events.empty());
        } else {
            EXPECT_EQ(std::vector<std::string>{"lost"}, follower.delivered.events);
            EXPECT_GE(follower.delivered.lost, 1u);
            EXPECT_LE(follower.delivered.lost, static_cast<uint64_t>(lost));
        }
        next += writes;
    }
}

// The newest entry may still grow: without flushing it is held back until a
// look finds nothing new after it.
TEST(LogFollower, HoldsBackTheNewestEntryForOneLook) {
    TempFolder folder;
    TestModule module(folder.File("grow.log"), ModuleOptions(), "reader");
    Follower follower(module.Path());
    ASSERT_EQ(uint32_t{LOG_READ_MISSING}, follower.Start(10, false));
    ASSERT_EQ(0u, module.Write("a"));
    ASSERT_EQ(uint32_t{LOG_READ_OK}, follower.Start(10, false));
    const struct {
        std::vector<std::pair<std::string, bool>> writes;  // text, first line
        std::vector<std::string> delivered;
    } steps[] = {
        {{}, {"a"}},
        {{{"b", true}}, {}},
        {{{"b2", false}}, {}},
        {{{"b3", false}}, {}},
        {{}, {"b+b2+b3"}},
        {{}, {}},
        {{{"c", true}, {"d", true}, {"d2", false}}, {"c"}},
        {{{"e", true}}, {"d+d2"}},
        {{}, {"e"}},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        for (const auto& [text, first] : steps[i].writes) ASSERT_EQ(0u, module.Write(text, first));
        follower.delivered.Clear();
        ASSERT_EQ(uint32_t{LOG_READ_OK}, follower.Poll(false));
        EXPECT_EQ(steps[i].delivered, follower.delivered.entries) << "step " << i;
    }
}

// The follower says when the file is gone, damaged or started afresh, once
// each, and goes on from the new start.
TEST(LogFollower, SaysWhenTheFileIsGoneDamagedOrStartedAfresh) {
    TempFolder folder;
    ModuleOptions options;
    options.maxLines = 10;
    TestModule module(folder.File("events.log"), options, "reader");
    ASSERT_TRUE(WriteNumbered(module, "n", 0, 6));
    Follower follower(module.Path());
    ASSERT_EQ(uint32_t{LOG_READ_OK}, follower.Start(100));
    EXPECT_EQ(Numbered("n", 0, 6), follower.delivered.entries);

    const struct {
        const char* change;
        std::vector<std::string> events;  // at the looks after it, then after writing
        std::vector<std::string> delivered;
    } steps[] = {
        {"shrink", {"restarted"}, {"after shrink"}},
        {"damage", {"damaged", "restarted"}, {"after damage"}},
        {"remove", {"gone", "restarted"}, {"after remove"}},
        // Made again, and looked at before its writer wrote the header: an
        // empty file is a new one, not a damaged one.
        {"recreate", {"gone", "restarted"}, {"after recreate"}},
        {"replace", {"restarted"}, {"x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "after replace"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        follower.delivered.Clear();
        std::string change = step.change;
        if (change == "damage") DamageLogHeader(module.Path());
        if (change == "remove" || change == "recreate") {
            ASSERT_EQ(0, std::remove(module.Path().c_str()));
        }
        if (change == "shrink" || change == "replace") {
            // Another file of fewer lines, or of more lines written afresh.
            std::string log = folder.File("other.log");
            std::remove(log.c_str());
            TestModule other(log, options, "other");
            if (change == "replace") {
                ASSERT_TRUE(WriteNumbered(other, "x", 0, 8));
            }
            WriteWholeFile(module.Path(), ReadWholeFile(log));
        }
        // Looks while the file is away or damaged say so, once.
        if (change == "damage" || change == "remove" || change == "recreate") {
            uint32_t result = change == "damage" ? LOG_READ_OK : LOG_READ_MISSING;
            ASSERT_EQ(result, follower.Poll(false));
            ASSERT_EQ(result, follower.Poll(false));
        }
        if (change == "recreate") {
            WriteWholeFile(module.Path(), "");
            ASSERT_EQ(uint32_t{LOG_READ_OK}, follower.Poll(false));
            ASSERT_EQ(uint32_t{LOG_READ_OK}, follower.Poll(false));
        }
        ASSERT_EQ(0u, module.Write("after " + change));
        ASSERT_EQ(uint32_t{LOG_READ_OK}, follower.Poll(false));
        ASSERT_EQ(uint32_t{LOG_READ_OK}, follower.Poll(false));
        EXPECT_EQ(step.events, follower.delivered.events);
        EXPECT_EQ(step.delivered, follower.delivered.entries);
    }
}

// The state is plain data: a follower started from a copy of it goes on
// after the last line the first one delivered, and says what the ring
// overwrote while it was away.
TEST(LogFollower, GoesOnFromASavedState) {
    TempFolder folder;
    ModuleOptions options;
    options.maxLines = 12;
    TestModule module(folder.File("saved.log"), options, "reader");
    ASSERT_TRUE(WriteNumbered(module, "n", 0, 20));
    Follower first(module.Path());
    ASSERT_EQ(uint32_t{LOG_READ_OK}, first.Start(3));
    EXPECT_EQ(Numbered("n", 17, 20), first.delivered.entries);
    LogFollowState saved = first.state;

    ASSERT_TRUE(WriteNumbered(module, "n", 20, 25));
    Follower second(module.Path());
    second.state = saved;
    ASSERT_EQ(uint32_t{LOG_READ_OK}, second.Poll());
    EXPECT_EQ(Numbered("n", 20, 25), second.delivered.entries);
    EXPECT_TRUE(second.delivered.events.empty());

    // Away for longer than the ring holds.
    ASSERT_TRUE(WriteNumbered(module, "n", 25, 60));
    Follower third(module.Path());
    third.state = saved;
    ASSERT_EQ(uint32_t{LOG_READ_OK}, third.Poll());
    EXPECT_EQ(Numbered("n", 48, 60), third.delivered.entries);  // a full ring, not wrapped
    EXPECT_EQ(std::vector<std::string>{"lost"}, third.delivered.events);
    EXPECT_GE(third.delivered.lost, 1u);
    EXPECT_LE(third.delivered.lost, 60u - 20 - 12);
}

// The first look delivers the last N entries, an entry with all its lines.
TEST(LogFollower, StartsWithTheLastEntries) {
    TempFolder folder;
    TestModule module(folder.File("last.log"), ModuleOptions(), "reader");
    ASSERT_EQ(0u, module.Write("lead", false));
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(0u, module.Write("e" + std::to_string(i)));
        if (i == 3) {
            ASSERT_EQ(0u, module.Write("e3a", false));
            ASSERT_EQ(0u, module.Write("e3b", false));
        }
    }
    const struct {
        uint32_t last;
        std::vector<std::string> delivered;
    } cases[] = {
        {0, {}},
        {1, {"e9"}},
        {3, {"e7", "e8", "e9"}},
        {7, {"e3+e3a+e3b", "e4", "e5", "e6", "e7", "e8", "e9"}},
        {11, {"lead", "e0", "e1", "e2", "e3+e3a+e3b", "e4", "e5", "e6", "e7", "e8", "e9"}},
        {50, {"lead", "e0", "e1", "e2", "e3+e3a+e3b", "e4", "e5", "e6", "e7", "e8", "e9"}},
    };
    for (const auto& c : cases) {
        Follower follower(module.Path());
        ASSERT_EQ(uint32_t{LOG_READ_OK}, follower.Start(c.last));
        EXPECT_EQ(c.delivered, follower.delivered.entries) << c.last;
    }
    // Held back without flushing, and then only what comes after.
    Follower follower(module.Path());
    ASSERT_EQ(uint32_t{LOG_READ_OK}, follower.Start(2, false));
    EXPECT_EQ(std::vector<std::string>{"e8"}, follower.delivered.entries);
    ASSERT_EQ(0u, module.Write("more"));
    follower.delivered.Clear();
    follower.Poll();
    EXPECT_EQ((std::vector<std::string>{"e9", "more"}), follower.delivered.entries);
}

// Writers overtake the follower while it reads one look: the lines they
// overwrote are said lost exactly where they are missing, between the
// entries before the gap and those after it.
TEST(LogFollower, SaysLostLinesWhereTheyAreMissing) {
    TempFolder folder;
    ModuleOptions options;
    options.maxLines = 20;
    TestModule module(folder.File("overtaken.log"), options, "reader");
    ASSERT_TRUE(WriteNumbered(module, "n", 0, 30));
    struct Sequence {
        const TestModule* module;
        std::vector<std::string> said;  // entries and "lost N", in order
        static void OnEntry(void* context, const LogEntry* entry) {
            Sequence* sequence = static_cast<Sequence*>(context);
            sequence->said.push_back(TextOfSlot(entry->lines));
            // While the look goes on, writers overwrite its unread lines.
            if (sequence->said.back() == "a1") {
                EXPECT_TRUE(WriteNumbered(*sequence->module, "b", 0, 16));
            }
        }
        static void OnEvent(void* context, uint32_t event, uint64_t count, uint32_t, uint32_t) {
            if (event == LOG_FOLLOW_LOST) {
                static_cast<Sequence*>(context)->said.push_back("lost " + std::to_string(count));
            }
        }
    } sequence{&module, {}};
    std::vector<char> chunk(8 * SLOTLOG_SLOT_SIZE), lines(64 * SLOTLOG_SLOT_SIZE);
    std::vector<uint32_t> slots(64);
    LogFollowBuffers view = {chunk.data(), static_cast<uint32_t>(chunk.size()), lines.data(),
                             slots.data(), 64};
    LogFollowSink sink = {&sequence, Sequence::OnEntry, Sequence::OnEvent};
    LogFollowState state;
    ASSERT_EQ(uint32_t{LOG_READ_OK}, LogFollowStart(&state, module.Path().c_str(), 0, &view, &sink, 1));
    ASSERT_TRUE(WriteNumbered(module, "a", 0, 16));
    ASSERT_EQ(uint32_t{LOG_READ_OK}, LogFollowPoll(&state, module.Path().c_str(), &view, &sink, 1));
    // The ring of 19 lines held n27 to n29 and a0 to a15; the 16 lines of b
    // overwrote n27 to a12, of which a7 to a12 were not read yet (the chunk
    // in hand ends at a6).
    std::vector<std::string> expected = Numbered("a", 0, 7);
    expected.push_back("lost 6");
    for (const std::string& text : Numbered("a", 13, 16)) expected.push_back(text);
    EXPECT_EQ(expected, sequence.said);
}

// Another program cuts an appending file short by one and a half lines
// (through the last two entries delivered, or only through entries held
// back) and the follower looks before and after writers append again: it
// says so once and goes on after the last entry still there, delivering
// no entry twice and every entry written after the cut.
TEST(LogFollower, GoesOnAfterTheLastEntryLeftWhenAFileIsCutShort) {
    const struct {
        const char* name;
        bool holdBack;     // the newest entries held back, not delivered
        bool lookWhenCut;  // a look between the cut and the writes
        std::vector<std::string> delivered;  // from the look after the cut on
    } cases[] = {
        {"cut and grown back to its length", false, false, {"m0", "m1"}},
        {"looked at while cut short", false, true, {"m0", "m1"}},
        // n9 held back (a look without flush): the cut goes through the
        // last entry delivered, n8, and the one never delivered.
        {"cut through an entry held back", true, true, {"m0", "m1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TestModule module(folder.File("cut.log"), ModuleOptions(), "reader");
        ASSERT_TRUE(WriteNumbered(module, "n", 0, 8));
        Follower follower(module.Path());
        ASSERT_EQ(uint32_t{LOG_READ_OK}, follower.Start(2));
        ASSERT_TRUE(WriteNumbered(module, "n", 8, 10));
        ASSERT_EQ(uint32_t{LOG_READ_OK}, follower.Poll(!c.holdBack));
        std::vector<std::string> before = Numbered("n", 6, c.holdBack ? 9 : 10);
        EXPECT_EQ(before, follower.delivered.entries);
        follower.delivered.Clear();

        uintmax_t size = std::filesystem::file_size(module.Path());
        std::filesystem::resize_file(module.Path(), size - SLOTLOG_SLOT_SIZE * 3 / 2);
        if (c.lookWhenCut) {
            ASSERT_EQ(uint32_t{LOG_READ_OK}, follower.Poll());
        }
        ASSERT_TRUE(WriteNumbered(module, "m", 0, 2));
        ASSERT_EQ(size, std::filesystem::file_size(module.Path()));
        ASSERT_EQ(uint32_t{LOG_READ_OK}, follower.Poll());
        ASSERT_EQ(uint32_t{LOG_READ_OK}, follower.Poll());
        EXPECT_EQ(std::vector<std::string>{"cut"}, follower.delivered.events);
        EXPECT_EQ(c.delivered, follower.delivered.entries);
    }
}

// The file table the follower reads through, with a hook that runs before
// each read of slots that is not part of a look: what writers do between a
// look and the read it led to. A look holds the reader's shared lock, which
// the writers of this process would not be kept out of on every platform.
struct ReadHook {
    static std::function<void()>& BeforeSlots() {
        static std::function<void()> hook;
        return hook;
    }
    // Set while the test writes: the writers' own reads go through here too.
    static bool& Writing() {
        static bool writing = false;
        return writing;
    }
    static bool& Looking() {
        static bool looking = false;
        return looking;
    }
    static uint32_t LockShared(PlatformFile file, uint32_t offset, uint32_t length) {
        uint32_t result = PlatformDefaultFileApi()->lockShared(file, offset, length);
        if (!Writing() && result == PLATFORM_LOCK_TAKEN) Looking() = true;
        return result;
    }
    static int Unlock(PlatformFile file, uint32_t offset, uint32_t length) {
        if (!Writing()) Looking() = false;
        return PlatformDefaultFileApi()->unlock(file, offset, length);
    }
    static int ReadAt(PlatformFile file, uint64_t offset, void* buffer, uint32_t count,
                      uint32_t* done) {
        if (!Writing() && !Looking() && offset >= SLOTLOG_HEADER_SIZE && BeforeSlots()) {
            Writing() = true;
            BeforeSlots()();
            Writing() = false;
        }
        return PlatformDefaultFileApi()->readAt(file, offset, buffer, count, done);
    }
    ReadHook() {
        table = *PlatformDefaultFileApi();
        table.readAt = ReadAt;
        table.lockShared = LockShared;
        table.unlock = Unlock;
        PlatformSetFileApi(&table);
    }
    ~ReadHook() {
        BeforeSlots() = nullptr;
        PlatformSetFileApi(nullptr);
    }
    PlatformFileApi table;
};

// Writers overwrite the anchor after a look was taken and before it is read
// (a follower held up between the two): the look still had it, so the
// follower goes on after it, and only what writers overwrote after it is
// counted lost, however many lines the ring held before it.
TEST(LogFollower, CountsFromAnAnchorOverwrittenWhileALookIsRead) {
    TempFolder folder;
    ModuleOptions options;
    options.maxLines = 20;  // 19 lines and the separator
    TestModule module(folder.File("taken.log"), options, "reader");
    ASSERT_TRUE(WriteNumbered(module, "n", 0, 25));
    Follower follower(module.Path());
    ASSERT_EQ(uint32_t{LOG_READ_OK}, follower.Start(0));  // the anchor: n24, the newest
    {
        ReadHook hook;
        ReadHook::BeforeSlots() = [&module] {
            ReadHook::BeforeSlots() = nullptr;
            EXPECT_TRUE(WriteNumbered(module, "x", 0, 20));  // a round: n24 too
        };
        ASSERT_EQ(uint32_t{LOG_READ_OK}, follower.Poll());
    }
    ASSERT_EQ(uint32_t{LOG_READ_OK}, follower.Poll());
    // x0 went with n24's round; x1 to x19 stand.
    EXPECT_EQ(Numbered("x", 1, 20), follower.delivered.entries);
    EXPECT_EQ(std::vector<std::string>{"lost"}, follower.delivered.events);
    EXPECT_EQ(1u, follower.delivered.lost);
}

// A follower held up anywhere (between looks, between a look and its read,
// while it hands out what it read) while writers go round a small ring by
// chance: every line it delivers comes once and in order, no line goes
// lost without a word and none is said lost that was delivered. A count
// said exactly is exact; one that may have missed rounds of the ring is a
// lower bound.
TEST(LogFollower, SaysEveryLostLineAndNoOther) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TempFolder folder;
        ModuleOptions options;
        options.maxLines = 20;
        TestModule module(folder.File("chance.log"), options, "reader");
        ASSERT_TRUE(WriteNumbered(module, "n", 0, 25));
        struct World {
            const TestModule* module;
            std::mt19937 draw;
            int written = 0;
            std::vector<int> delivered;
            uint64_t exact = 0, atLeast = 0;
            int restarts = 0;
            std::string story;  // what happened, for a failure
            void MaybeWrite(uint32_t chance) {
                if (draw() % chance != 0) return;
                int lines = static_cast<int>(draw() % 45);
                bool writing = ReadHook::Writing();
                ReadHook::Writing() = true;
                EXPECT_TRUE(WriteNumbered(*module, "x", written, written + lines));
                ReadHook::Writing() = writing;
                written += lines;
                story += " w" + std::to_string(lines);
            }
            static void OnEntry(void* context, const LogEntry* entry) {
                World* world = static_cast<World*>(context);
                std::string text = TextOfSlot(entry->lines);
                world->delivered.push_back(std::stoi(text.substr(1)));
                world->story += " " + text;
                world->MaybeWrite(4);
            }
            static void OnEvent(void* context, uint32_t event, uint64_t count, uint32_t atLeast,
                                uint32_t) {
                World* world = static_cast<World*>(context);
                if (event == LOG_FOLLOW_RESTARTED) {
                    // A full ring without its separator (the marker at 0, as
                    // for the slot behind the last one) that went round in
                    // whole rounds looks as a file started afresh and grown
                    // back to its length: said, with no count.
                    world->restarts += 1;
                    world->story += " restarted";
                    return;
                }
                EXPECT_EQ(uint32_t{LOG_FOLLOW_LOST}, event) << world->story;
                (atLeast ? world->atLeast : world->exact) += count;
                world->story += std::string(atLeast ? " lost>=" : " lost=") + std::to_string(count);
            }
        } world{&module, std::mt19937(seed), 0, {}, 0, 0, 0, ""};
        ReadHook hook;
        ReadHook::BeforeSlots() = [&world] { world.MaybeWrite(5); };
        std::vector<char> chunk(8 * SLOTLOG_SLOT_SIZE), lines(64 * SLOTLOG_SLOT_SIZE);
        std::vector<uint32_t> slots(64);
        LogFollowBuffers view = {chunk.data(), static_cast<uint32_t>(chunk.size()), lines.data(),
                                 slots.data(), 64};
        LogFollowSink sink = {&world, World::OnEntry, World::OnEvent};
        LogFollowState state;
        ASSERT_EQ(uint32_t{LOG_READ_OK}, LogFollowStart(&state, module.Path().c_str(), 0, &view, &sink, 1));
        for (int look = 0; look < 12; ++look) {
            world.MaybeWrite(1);
            world.story += " |";
            ASSERT_EQ(uint32_t{LOG_READ_OK},
                      LogFollowPoll(&state, module.Path().c_str(), &view, &sink, world.draw() % 2));
        }
        ReadHook::BeforeSlots() = nullptr;
        ASSERT_EQ(uint32_t{LOG_READ_OK}, LogFollowPoll(&state, module.Path().c_str(), &view, &sink, 1));

        EXPECT_TRUE(std::is_sorted(world.delivered.begin(), world.delivered.end()) &&
                    std::adjacent_find(world.delivered.begin(), world.delivered.end()) ==
                        world.delivered.end())
            << world.story;
        const uint64_t missing = static_cast<uint64_t>(world.written) - world.delivered.size();
        EXPECT_EQ(missing > 0, world.exact + world.atLeast > 0 || world.restarts > 0)
            << world.story;
        if (world.atLeast == 0 && world.restarts == 0) {
            EXPECT_EQ(missing, world.exact) << world.story;
        } else {
            EXPECT_LE(world.exact + world.atLeast, missing) << world.story;
        }
    }
}

}  // namespace
