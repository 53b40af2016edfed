// The slotlog command as users run it: the golden outputs of the sample
// files kept beside this test, byte for byte on both platforms; files the
// library writes in the test, read back in order, merged and filtered;
// following a ring that writer processes wrap and start afresh; the
// debugger output; and how INI files are explained.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "command_run.h"
#include "comment_texts.h"
#include "log_test_module.h"
#include "frame/registry.h"
#include "frame/report.h"
#include "platform/debug_monitor.h"
#include "platform/platform.h"
#include "slotlog.h"
#include "support/debug_capture.h"
#include "support/long_paths.h"
#include "support/test_environment.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "[00001A2C] ": the monitor's sender, in hexadecimal as the files show ids.
std::string SenderTag(uint32_t pid) {
    char tag[16];
    snprintf(tag, sizeof tag, "[%08X] ", pid);
    return tag;
}

const char* const kDamaged[] = {
    "damaged_header.log", "short_header.log", "marker_beyond.log", "line_end.log",
    "zero_byte.log", "two_separators.log", "misplaced_separator.log", "bad_fields.log",
    "partial_slot.log", "orphan_continuation.log",
};

struct GoldenCase {
    std::vector<std::string> arguments;
    const char* golden;
    int code;
};

std::vector<GoldenCase> GoldenCases() {
    std::vector<std::string> checkDamaged = {"check"};
    checkDamaged.insert(checkDamaged.end(), std::begin(kDamaged), std::end(kDamaged));
    return {
        {{"cat", "sound_ring.log"}, "cat_ring.txt", 0},
        {{"cat", "--entries", "sound_ring.log"}, "cat_ring_entries.txt", 0},
        {{"cat", "--json", "sound_ring.log"}, "cat_ring.jsonl", 0},
        {{"cat", "sound_ring.log", "small.log"}, "cat_merge.txt", 0},
        {{"cat", "--module", "storage", "--errors", "sound_ring.log"}, "cat_errors.txt", 0},
        {{"cat", "--since", "26-01-15 10:00:20", "--until", "2026-01-15T10:00:40", "--pid", "0x1a2c",
          "--grep", "Connect", "--entries", "sound_ring.log"},
         "cat_filters.txt", 0},
        {{"cat", "--since", "newest-12s", "--until=newest-2s", "--source", "net*", "--tid", "00001A2C", "sound_ring.log",
          "small.log"},
         "cat_recent.txt", 0},
        {{"cat", "control_bytes.log"}, "cat_control.txt", 0},
        {{"cat", "--json", "control_bytes.log"}, "cat_control.jsonl", 0},
        {{"cat", "--entries", "--raw", "control_bytes.log"}, "cat_control_raw.txt", 0},
        {{"cat", "--compact", "sound_ring.log", "small.log"}, "cat_compact.txt", 0},
        {{"cat", "--compact", "orphan_continuation.log"}, "cat_compact_orphan.txt", 0},
        {{"cat", "--with-filename", "orphan_continuation.log", "zero_byte.log", "line_end.log"},
         "cat_damaged.txt", 0},
        {{"tail", "-n", "4", "sound_ring.log"}, "tail_ring.txt", 0},
        {{"tail", "-n", "3", "--entries", "orphan_continuation.log"}, "tail_orphan.txt", 0},
        {checkDamaged, "check_damaged.txt", 1},
        {{"check", "sound_ring.log", "small.log", "grown_ring.log", "control_bytes.log"},
         "check_sound.txt", 0},
        {{"stats", "sound_ring.log", "grown_ring.log"}, "stats.txt", 0},
    };
}

TEST(SlotlogCommand, GoldenOutputsOfTheSampleFiles) {
    const char* update = std::getenv("SLOTLOG_UPDATE_GOLDEN");  // a folder to write them to
    for (const GoldenCase& c : GoldenCases()) {
        SCOPED_TRACE(c.golden);
        CommandResult result = RunSlotlog(c.arguments);
        EXPECT_EQ(c.code, result.code) << result.err;
        if (update != nullptr) {
            WriteWholeFile(std::string(update) + "/" + c.golden, result.out);
            continue;
        }
        std::string golden = Golden(c.golden);
        ASSERT_FALSE(golden.empty());
        // The JSON times carry this machine's UTC offset, and the UTC
        // forms follow from it (both checked by check_json.py, with jq);
        // the goldens were written at +00:00.
        static const std::regex offset(R"(("timestamp":"[^"]+)[+-]\d\d:\d\d")");
        static const std::regex utc(R"("timestamp_utc":"[^"]+","epoch":[0-9.]+)");
        const char* utcShown = "\"timestamp_utc\":\"UTC\",\"epoch\":0";
        EXPECT_EQ(std::regex_replace(golden, utc, utcShown),
                  std::regex_replace(std::regex_replace(result.out, offset, "$1+00:00\""), utc,
                                     utcShown));
    }
}

// "long/xxx.../xxx..." of more characters than any system takes in a path.
std::string OverlongPath() {
    std::string path = "long";
    while (path.size() < 5000) path += "/" + std::string(99, 'x');
    return path;
}

TEST(SlotlogCommand, BadArgumentsAndFilesThatCannotBeOpened) {
    const std::string overlong = OverlongPath();
    const struct {
        std::vector<std::string> arguments;
        int code;
        std::string err;  // what standard error begins with
    } cases[] = {
        {{"cat", "missing.log"}, 1, "slotlog: cannot open missing.log: no such file\n"},
        {{"cat", "small.log", "missing.log"}, 1, "slotlog: cannot open missing.log: no such file\n"},
        {{"tail", "missing.log"}, 1, "slotlog: cannot open missing.log: no such file\n"},
        {{"check", "."}, 1, "slotlog: cannot open .: not a regular file\n"},
        {{"stats", "missing.log"}, 1, "slotlog: cannot open missing.log: no such file\n"},
        {{"cat", overlong}, 1, "slotlog: cannot open " + overlong + ": path too long\n"},
        {{"cat"}, 2, ""},
        {{}, 2, ""},
        {{"frobnicate"}, 2, ""},
        {{"cat", "--since", "someday", "small.log"}, 2, "slotlog cat: --since: 'someday' is no time"},
        {{"cat", "--pid", "12x", "small.log"}, 2, "slotlog cat: --pid: '12x' is no id"},
        {{"cat", "--json", "--entries", "small.log"}, 2, ""},
        {{"tail", "-n", "-3", "small.log"}, 2, ""},
        {{"tail", "--interval", "0", "-f", "small.log"}, 2, ""},
        {{"monitor", "--pid", "me"}, 2, "slotlog monitor: --pid: 'me' is no process id"},
        {{"ini"}, 2, ""},
    };
    for (const auto& c : cases) {
        std::string name = c.arguments.empty() ? "(none)" : c.arguments[0];
        for (size_t i = 1; i < c.arguments.size(); ++i) name += " " + c.arguments[i];
        SCOPED_TRACE(name);
        CommandResult result = RunSlotlog(c.arguments);
        EXPECT_EQ(c.code, result.code);
        EXPECT_EQ(c.err, result.err.substr(0, c.err.size()));
        EXPECT_FALSE(result.err.empty());
        if (c.code == 2) {
            EXPECT_TRUE(result.out.empty()) << result.out;
        }
    }
    for (const char* command : {"cat", "tail", "check", "stats", "ini", "monitor"}) {
        CommandResult help = RunSlotlog({command, "--help"});
        EXPECT_EQ(0, help.code) << command;
        EXPECT_NE(std::string::npos, help.out.find("Usage: slotlog " + std::string(command)))
            << help.out;
    }
    EXPECT_EQ(0, RunSlotlog({"--help"}).code);
}

// An absolute path of 266 characters, longer than Windows's ANSI file calls
// take, reads as any other: the folders and the file are made through the
// platform layer, which takes such paths too.
TEST(SlotlogCommand, ReadsAFileAtALongAbsolutePath) {
    TempFolder folder;
    const char sep = PlatformPathSeparator();
    std::string path = folder.Path();
    for (int level = 0; level < 2; ++level) {
        path += sep + std::string(100, static_cast<char>('a' + level));
        ASSERT_EQ(1, PlatformCreateFolder(path.c_str())) << path;
    }
    const std::string name = "small.log";
    ASSERT_LT(path.size() + 1 + name.size(), 266u);
    path += sep + std::string(266 - path.size() - 2 - name.size(), 'c');
    ASSERT_EQ(1, PlatformCreateFolder(path.c_str())) << path;
    path += sep + name;
    ASSERT_EQ(266u, path.size());
    const std::string content = ReadWholeFile(Fixtures() + sep + name);
    ASSERT_FALSE(content.empty());
    PlatformFile file = PLATFORM_NO_FILE;
    ASSERT_EQ(uint32_t{PLATFORM_OPENED}, PlatformFileOpen(path.c_str(), PLATFORM_CREATE_NEW, &file));
    EXPECT_EQ(1, PlatformFileWrite(file, content.data(), static_cast<uint32_t>(content.size())));
    PlatformFileClose(file);

    CommandResult shortPath = RunSlotlog({"cat", name});
    CommandResult longPath = RunSlotlog({"cat", path}, folder.Path());
    EXPECT_EQ(0, longPath.code) << longPath.err;
    EXPECT_EQ(shortPath.out, longPath.out);
    EXPECT_FALSE(longPath.out.empty());
}

// A module of this test writing through the library's entry operations into
// a log file of the test.
class Writer {
public:
    Writer(const std::string& folder, const std::string& stem, const std::string& settings)
        : name_(UniqueModuleName(stem.c_str())), log_(folder + PlatformPathSeparator() + stem + ".log") {
        std::string ini = folder + PlatformPathSeparator() + stem + ".ini";
        // The first of two equal keys counts: the settings come first.
        WriteWholeFile(ini, "[LOGInitSettings]\r\nEnable=yes\r\nFile=" + log_ + "\r\n" +
                                settings + "UseOutputDebug=no\r\n");
        EXPECT_EQ(0u, fnLOGInit(name_.c_str(), 260, "command_test.cpp", 260, 1, ini.c_str(), 1024));
    }
    void Comment(const std::string& text) {
        EXPECT_EQ(0u, fnLOGComment(name_.c_str(), 260, "command_test.cpp", 260, 2, text.c_str(),
                                   static_cast<uint32_t>(text.size())));
    }
    const std::string& Log() const { return log_; }

private:
    std::string name_;
    std::string log_;
};

// "<stem><n>" and letters up to `length` characters, no blank in it: a text
// that splits over lines and joins again exactly.
std::string LongText(const std::string& stem, int n, size_t length) {
    std::string text = stem + std::to_string(n) + "-";
    while (text.size() < length) text += static_cast<char>('a' + text.size() % 26);
    return text;
}

// A ring of long comments, each over three lines, wrapped several times:
// cat gives the newest whole entries in order, joined again, after what is
// left of one whose first line the ring overwrote.
TEST(SlotlogCommand, ReadsAWrappedRingOfLongEntries) {
    TempFolder folder;
    Writer writer(folder.Path(), "ring", "WrapAtMax=yes\r\nMaxLines=50\r\n");
    for (int i = 0; i < 60; ++i) writer.Comment(LongText("c", i, 250));
    CommandResult result = RunSlotlog({"cat", "--entries", writer.Log()}, folder.Path());
    ASSERT_EQ(0, result.code) << result.err;
    std::vector<std::string> lines = Lines(result.out);
    ASSERT_FALSE(lines.empty());
    // Whole entries from the end: the newest ones the ring holds.
    size_t whole = 0;
    for (size_t i = lines.size(); i-- > 0;) {
        const std::string& line = lines[i];
        std::string expected = "        " + LongText("c", 59 - static_cast<int>(whole), 250);
        if (line.size() < 84 || line.substr(0, 84) == std::string(84, ' ')) break;
        EXPECT_EQ(expected, line.substr(84)) << i;
        ++whole;
    }
    EXPECT_EQ(16u, whole);  // 49 lines: 16 entries of three, and one line left of the 17th
    EXPECT_EQ(whole + 1, lines.size());
    EXPECT_EQ(std::string(84, ' ') + LongText("c", 43, 250).substr(212), lines[0]);

    CommandResult check = RunSlotlog({"check", writer.Log()}, folder.Path());
    EXPECT_EQ(0, check.code) << check.out;
    EXPECT_NE(std::string::npos, check.out.find(": 50 lines, 17 entries, wrapped at slot"))
        << check.out;
}

// Two files written at once merge by time stamp; each file's own order stays.
TEST(SlotlogCommand, MergesFilesByTimeStamp) {
    TempFolder folder;
    Writer first(folder.Path(), "first", "WrapAtMax=no\r\n");
    Writer second(folder.Path(), "second", "WrapAtMax=no\r\n");
    for (int i = 0; i < 12; ++i) {
        (i % 3 == 0 ? second : first).Comment("entry " + std::to_string(i));
        PlatformSleep(12);  // time stamps count hundredths
    }
    CommandResult result =
        RunSlotlog({"cat", "--grep", "entry", "first.log", "second.log"}, folder.Path());
    ASSERT_EQ(0, result.code) << result.err;
    std::vector<std::string> lines = Lines(result.out);
    ASSERT_EQ(12u, lines.size()) << result.out;
    for (int i = 0; i < 12; ++i) {
        std::string file = i % 3 == 0 ? "second.log: " : "first.log: ";
        EXPECT_EQ(file, lines[i].substr(0, file.size())) << i;
        EXPECT_EQ("        entry " + std::to_string(i), lines[i].substr(file.size() + 84)) << i;
    }
}

std::map<std::string, std::vector<int>> NumbersByWriter(const std::string& output) {
    std::map<std::string, std::vector<int>> numbers;
    std::regex line(R"( (w\d+\.\d+) (\d+)$)");
    for (const std::string& text : Lines(output)) {
        std::smatch match;
        if (std::regex_search(text, match, line)) {
            numbers[match[1]].push_back(std::stoi(match[2]));
        }
    }
    return numbers;
}

// Two processes of two threads in one file: stats counts them apart, and
// --pid and --tid pick out one process and one thread.
TEST(SlotlogCommand, TellsProcessesAndThreadsApart) {
    TempFolder folder;
    std::string log = folder.File("two.log");
    std::vector<ChildProcess> writers(2);
    for (int p = 0; p < 2; ++p) {
        ASSERT_TRUE(writers[p].Start(HelperProgramPath("log_writer_helper"),
                                     {"write", log, std::to_string(p), "2", "60", "0", "0", "2000"}));
    }
    for (ChildProcess& writer : writers) ASSERT_EQ(0, writer.Wait());
    CommandResult stats = RunSlotlog({"stats", "two.log"}, folder.Path());
    ASSERT_EQ(0, stats.code) << stats.err;
    std::regex process(R"(^    \S+ pid ([0-9A-F]{8}) +120$)");
    std::regex thread(R"(^    pid ([0-9A-F]{8}) tid ([0-9A-F]{8}) +60$)");
    std::vector<std::string> pids, tids;
    for (const std::string& line : Lines(stats.out)) {
        std::smatch match;
        if (std::regex_match(line, match, process)) pids.push_back(match[1]);
        if (std::regex_match(line, match, thread)) tids.push_back(match[2]);
    }
    ASSERT_EQ(2u, pids.size()) << stats.out;
    ASSERT_EQ(4u, tids.size()) << stats.out;
    for (const std::string& pid : pids) {
        CommandResult one = RunSlotlog({"cat", "--pid", pid, "two.log"}, folder.Path());
        auto numbers = NumbersByWriter(one.out);
        EXPECT_EQ(2u, numbers.size());
        for (const auto& [writer, list] : numbers) EXPECT_EQ(60u, list.size()) << writer;
    }
    CommandResult one = RunSlotlog({"cat", "--tid", tids[1], "two.log"}, folder.Path());
    auto numbers = NumbersByWriter(one.out);
    ASSERT_EQ(1u, numbers.size());
    EXPECT_EQ(60u, numbers.begin()->second.size());
}

// A string field of a JSON line of `cat --json` (texts of letters, digits,
// dots and blanks here, with nothing escaped).
std::string JsonField(const std::string& line, const std::string& name) {
    std::string key = "\"" + name + "\":\"";
    size_t at = line.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    return line.substr(at, line.find('"', at) - at);
}

// The comment entries `cat --json` gives, each as the writer, thread and
// number its text names and that text. Other entries are counted in
// `others`.
std::multimap<std::string, std::string> CommentsOf(const std::string& json, int* others) {
    std::multimap<std::string, std::string> comments;
    *others = 0;
    for (const std::string& line : Lines(json)) {
        std::string message = JsonField(line, "message");
        if (JsonField(line, "kind") != "entry" || JsonField(line, "type") != "comment" ||
            message[0] != 'c') {
            ++*others;
            continue;
        }
        comments.emplace(message.substr(0, message.find(' ')), message);
    }
    return comments;
}

// The text CommentText gives for an id "c<writer>.<thread>.<n>".
std::string ExpectedComment(const std::string& id) {
    int writer = 0, thread = 0, n = 0;
    if (sscanf(id.c_str(), "c%d.%d.%d", &writer, &thread, &n) != 3) return "";
    return CommentText(writer, thread, n);
}

// Comments of two and three lines from 3 processes of 4 threads each, into
// one file and into a ring that wraps many times: every entry comes out of
// the reader whole, its lines together, and `check` finds nothing wrong.
TEST(SlotlogCommand, EntriesOfManyWritersComeOutWhole) {
    const int processes = 3, threads = 4, count = 25;
    for (const char* maxLines : {"0", "60"}) {
        SCOPED_TRACE(std::string("MaxLines ") + maxLines);
        TempFolder folder;
        std::string log = folder.File("entries.log");
        std::vector<ChildProcess> writers(processes);
        for (int p = 0; p < processes; ++p) {
            ASSERT_TRUE(writers[p].Start(HelperProgramPath("log_writer_helper"),
                                         {"comments", log, std::to_string(p), std::to_string(threads),
                                          std::to_string(count), maxLines}));
        }
        for (ChildProcess& writer : writers) ASSERT_EQ(0, writer.Wait());
        CommandResult json = RunSlotlog({"cat", "--json", "entries.log"}, folder.Path());
        ASSERT_EQ(0, json.code) << json.err;
        int others = 0;
        std::multimap<std::string, std::string> comments = CommentsOf(json.out, &others);
        for (const auto& [id, message] : comments) EXPECT_EQ(ExpectedComment(id), message);
        if (std::string(maxLines) == "0") {
            EXPECT_EQ(0, others) << json.out;
            EXPECT_EQ(static_cast<size_t>(processes * threads * count), comments.size());
            for (const auto& comment : comments) EXPECT_EQ(1u, comments.count(comment.first));
        } else {
            // Only the oldest lines of the ring may continue an entry that
            // was overwritten.
            EXPECT_LE(others, 1) << json.out;
            EXPECT_GE(comments.size(), 60u / 3 - 1);
        }
        CommandResult check = RunSlotlog({"check", "entries.log"}, folder.Path());
        EXPECT_EQ(0, check.code) << check.out;
    }
}

// `check` tells a continuation line whose lead-in does not fit the entry
// before it: what a writer that puts an entry's lines in one at a time
// leaves when other writers' lines come between them.
TEST(SlotlogCommand, CheckFindsLinesOfAnotherEntryBetweenAnEntrysLines) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, bool>> lines;  // text, first piece
        bool fits;
    };
    const std::string error = "****ERROR    42 disk full";
    const Case cases[] = {
        {"an error continued", {{error, true}, {std::string(16, ' ') + "more", false}}, true},
        {"a comment's line after an error",
         {{error, true}, {std::string(8, ' ') + "another thread's piece", false}},
         false},
        {"a function continued", {{"Connect", true}, {std::string(8, ' ') + "piece", false}}, false},
        {"a comment's line after a variable",
         {{std::string(12 + 27, ' ') + "count 7", true}, {std::string(8, ' ') + "piece", false}},
         false},
        {"a settings report's line after a comment",
         {{std::string(8, ' ') + "comment", true}, {"Timeout             :2000", false}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        TestModule module(folder.File("mixed.log"));
        for (const auto& [text, first] : c.lines) ASSERT_EQ(0u, module.Write(text, first));
        CommandResult check = RunSlotlog({"check", "mixed.log"}, folder.Path());
        EXPECT_EQ(c.fits ? 0 : 1, check.code) << check.out;
        EXPECT_EQ(!c.fits, check.out.find("slot 2: a continuation line whose lead-in does not fit "
                                          "the entry of slot 1") != std::string::npos)
            << check.out;
    }
}

#ifndef _WIN32
// A file size limit reached in the middle of batches: a comment whose call
// returned 0 is in the file whole, once; one that failed is not (its first
// lines may be), and the file is still sound.
TEST(SlotlogCommand, SizeLimitSettlesEachCommentByWhatWentOut) {
    TempFolder folder;
    std::string log = folder.File("limited.log");
    const int threads = 12, count = 60;
    const std::string limit = std::to_string(1000 + 200 * 601 + 77);  // within a slot
    ChildProcess writer;
    ASSERT_TRUE(writer.Start(HelperProgramPath("log_writer_helper"),
                             {"comments", log, "7", std::to_string(threads), std::to_string(count),
                              "0", limit, folder.File("results")}));
    EXPECT_GT(writer.Wait(), 0);
    CommandResult json = RunSlotlog({"cat", "--json", "limited.log"}, folder.Path());
    ASSERT_EQ(0, json.code) << json.err;
    int others = 0;
    std::multimap<std::string, std::string> comments = CommentsOf(json.out, &others);
    int succeeded = 0, failed = 0;
    for (int t = 0; t < threads; ++t) {
        std::istringstream results(ReadWholeFile(folder.File("results." + std::to_string(t))));
        int n = 0;
        unsigned result = 0;
        while (results >> n >> result) {
            std::string id = "c7." + std::to_string(t) + "." + std::to_string(n);
            auto found = comments.equal_range(id);
            size_t whole = 0;
            for (auto at = found.first; at != found.second; ++at) {
                if (at->second == CommentText(7, t, n)) ++whole;
            }
            if (result == 0) {
                ++succeeded;
                EXPECT_EQ(1u, whole) << id << " returned 0";
            } else {
                ++failed;
                EXPECT_EQ(static_cast<unsigned>(LOGERR_WRITE_FAILED), result) << id;
                EXPECT_EQ(0u, whole) << id << " failed but is there whole";
            }
        }
    }
    EXPECT_EQ(threads * count, succeeded + failed);
    EXPECT_GT(succeeded, 0);
    EXPECT_GT(failed, 0);
    EXPECT_LE(ReadWholeFile(log).size(), 1000u + 200u * 601u + 77u);
}
#endif

bool AllOnceInOrder(const std::vector<int>& numbers, int count) {
    if (static_cast<int>(numbers.size()) != count) return false;
    for (int i = 0; i < count; ++i) {
        if (numbers[i] != i) return false;
    }
    return true;
}

// What a follower said of lines lost to the ring: the sum of the counts it
// gave, and whether any was only a lower bound ("at least").
struct SaidLost {
    uint64_t lines = 0;
    bool atLeast = false;
    int notices = 0;
};

SaidLost LostNotices(const std::string& output) {
    SaidLost said;
    std::regex notice(R"(^-- (at least )?(\d+) lines? lost to the ring)");
    for (const std::string& line : Lines(output)) {
        std::smatch match;
        if (!std::regex_search(line, match, notice)) continue;
        said.lines += std::stoull(match[2]);
        said.atLeast = said.atLeast || match[1].matched;
        ++said.notices;
    }
    return said;
}

// tail -f beside writer processes at full speed in a ring that wraps many
// times under it, then a damaged file that a writer starts afresh, then a
// file removed and made again: every line printed at most once and in
// order, each change said once. A follower that falls behind a ring loses
// lines by design (a busy machine may hold it back): it must say how many,
// exactly or as a lower bound; one that keeps up prints every line.
TEST(SlotlogCommand, FollowsARingAsItWrapsAndStartsAfresh) {
    const int kProcesses = 4;
    const int kThreads = 2;
    const int kLines = 1200;
    TempFolder folder;
    std::string log = folder.File("follow.log");
    std::string helper = HelperProgramPath("log_writer_helper");
    ChildProcess first;
    ASSERT_TRUE(first.Start(helper, {"write", log, "9", "1", "1", "1", "2500", "2000"}));
    ASSERT_EQ(0, first.Wait());
    RunningCommand follower({"tail", "-f", "-n", "0", "--interval", "20", "follow.log"},
                            folder.Path());
    ASSERT_TRUE(follower.Started());
    // The writers start once the follower has taken its first look: with -n
    // 0 it begins at the end as it finds it then, which on a busy machine
    // may be long after it was started. A line written until one shows.
    bool looking = false;
    for (int attempt = 0; attempt < 600 && !looking; ++attempt) {
        ChildProcess ready;
        ASSERT_TRUE(ready.Start(helper, {"write", log, "6", "1", "1", "1", "2500", "2000"}));
        ASSERT_EQ(0, ready.Wait());
        for (int look = 0; look < 10 && !looking; ++look) {
            looking = follower.Out().find(" w6.0 0\n") != std::string::npos;
            if (!looking) PlatformSleep(50);
        }
    }
    ASSERT_TRUE(looking) << "the follower never showed a line";

    std::vector<ChildProcess> writers(kProcesses);
    for (int p = 0; p < kProcesses; ++p) {
        ASSERT_TRUE(writers[p].Start(helper, {"write", log, std::to_string(p),
                                              std::to_string(kThreads), std::to_string(kLines),
                                              "1", "2500", "2000"}));
    }
    for (ChildProcess& writer : writers) ASSERT_EQ(0, writer.Wait());
    for (int p = 0; p < kProcesses; ++p) {
        for (int t = 0; t < kThreads; ++t) {
            ASSERT_TRUE(follower.WaitForOut(" w" + std::to_string(p) + "." + std::to_string(t) +
                                            " " + std::to_string(kLines - 1) + "\n"));
        }
    }

    // Damaged: the next writer empties the file and starts it afresh.
    DamageLogHeader(log);
    ChildProcess afresh;
    ASSERT_TRUE(afresh.Start(helper, {"write", log, "7", "1", "50", "1", "2500", "2000"}));
    ASSERT_EQ(0, afresh.Wait());
    ASSERT_TRUE(follower.WaitForOut(" w7.0 49\n"));

    // Removed and made again by a writer.
    ASSERT_EQ(0, std::remove(log.c_str()));
    ASSERT_TRUE(follower.WaitForOut("-- the file cannot be read (no such file); waiting for it --"));
    ChildProcess again;
    ASSERT_TRUE(again.Start(helper, {"write", log, "8", "1", "50", "1", "2500", "2000"}));
    ASSERT_EQ(0, again.Wait());
    ASSERT_TRUE(follower.WaitForOut(" w8.0 49\n"));
    follower.Stop();

    std::string out = follower.Out();
    auto numbers = NumbersByWriter(out);
    SaidLost said = LostNotices(out);
    uint64_t printed = 0;
    for (int p = 0; p < kProcesses; ++p) {
        for (int t = 0; t < kThreads; ++t) {
            std::string writer = "w" + std::to_string(p) + "." + std::to_string(t);
            const std::vector<int>& list = numbers[writer];
            printed += list.size();
            if (said.notices == 0) {
                EXPECT_TRUE(AllOnceInOrder(list, kLines)) << writer << ": " << list.size();
            }
            EXPECT_TRUE(std::is_sorted(list.begin(), list.end()) &&
                        std::adjacent_find(list.begin(), list.end()) == list.end())
                << writer;
        }
    }
    // Only the writers' lines go lost here: the file holds nothing else
    // meanwhile.
    const uint64_t missing = uint64_t{kProcesses} * kThreads * kLines - printed;
    if (said.atLeast) {
        EXPECT_LE(said.lines, missing);
    } else {
        EXPECT_EQ(said.lines, missing);
    }
    if (said.notices > 0) {
        std::cout << "the follower fell behind: " << missing << " lines lost, said "
                  << (said.atLeast ? "at least " : "") << said.lines << "\n";
    }
    EXPECT_TRUE(AllOnceInOrder(numbers["w7.0"], 50));
    EXPECT_TRUE(AllOnceInOrder(numbers["w8.0"], 50));
    EXPECT_TRUE(numbers["w9.0"].empty());  // written before the follower started at the end
    // Each change said once, in order, and only then the new lines.
    std::vector<std::string> notices;
    for (const std::string& line : Lines(out)) {
        if (line.rfind("-- ", 0) == 0 && line.find(" lost to the ring") == std::string::npos) {
            notices.push_back(line);
        }
    }
    const std::vector<std::string> expected = {
        "-- the file's header is not valid; waiting for a writer to start it afresh --",
        "-- the file was started afresh --",
        "-- the file cannot be read (no such file); waiting for it --",
        "-- the file was started afresh --",
    };
    std::vector<std::string> changes = notices;
    // The follower may look between the damage and the writer, or not.
    if (!changes.empty() && changes[0] != expected[0]) changes.insert(changes.begin(), expected[0]);
    EXPECT_EQ(expected, changes) << out.substr(0, 2000);
    EXPECT_LT(out.find("-- the file was started afresh --"), out.find(" w7.0 0\n"));
}

// The debugger output with each sender's process id: control bytes shown
// escaped, the separator line after a mirrored line hidden, --errors and
// --pid; a second monitor is told that the channel is taken. Other programs
// of the test run may send meanwhile, so what this one sent is looked for.
TEST(SlotlogCommand, MonitorShowsTheDebuggerOutput) {
    const std::string self = SenderTag(PlatformProcessId());
    TempFolder folder;
    {
        RunningCommand monitor({"monitor"}, folder.Path());
        ASSERT_TRUE(monitor.WaitForErr("listening"));
        CommandResult second = RunSlotlog({"monitor"}, folder.Path());
        EXPECT_EQ(1, second.code);
        EXPECT_NE(std::string::npos, second.err.find("another")) << second.err;

        Writer writer(folder.Path(), "mirror", "UseOutputDebug=yes\r\nWrapAtMax=yes\r\nMaxLines=3\r\n");
        writer.Comment("mirrored \x1b[2J line");
        writer.Comment("last line");
        ReportError(LOGERR_LOCK_TIMEOUT, "x\x1b]0;t\x07.log", nullptr, 0);
        PlatformDebugOutput("raw \x9b bytes\xff\n");
        ASSERT_TRUE(monitor.WaitForOut(self + "raw \\x9b bytes\\xff\n")) << monitor.Out();
        monitor.Stop();
        std::string out = monitor.Out();
        EXPECT_NE(std::string::npos, out.find(self + "****LOG ERROR 00011 Timeout encountered while "
                                                     "waiting to lock log file x\\x1b]0;t\\x07.log.\n"))
            << out;
        EXPECT_NE(std::string::npos, out.find("        mirrored \\x1b[2J line\n")) << out;
        EXPECT_NE(std::string::npos, out.find("        last line\n")) << out;
        EXPECT_EQ(std::string::npos, out.find("**********")) << out;  // the separator lines
        EXPECT_EQ(std::string::npos, out.find('\x1b'));
        // Other test programs may send at the same time: each line names its sender.
        std::regex sender(R"(^\[[0-9A-F]{8}\] .*)");
        for (const std::string& line : Lines(out)) EXPECT_TRUE(std::regex_match(line, sender)) << line;
    }
    {
        RunningCommand monitor({"monitor", "--errors", "--pid", std::to_string(PlatformProcessId())},
                               folder.Path());
        ASSERT_TRUE(monitor.WaitForErr("listening"));
        PlatformDebugOutput("not an error\n");
        ReportError(LOGERR_DAMAGED_FILE, "y.log", nullptr, 0);
        ASSERT_TRUE(monitor.WaitForOut("y.log."));
        monitor.Stop();
        EXPECT_EQ(self + "****LOG ERROR 00013 Invalid or damaged log file y.log.\n", monitor.Out());
    }
}

// The strings a process dropped while the channel was full (here: a viewer
// that stopped reading) reach the next monitor as a count: a line of the
// monitor's own, before the string that carried it.
TEST(SlotlogCommand, MonitorSaysHowManyStringsItMissed) {
    const uint32_t selfId = PlatformProcessId();
    const std::string self = SenderTag(selfId);
    const int sent = 40;
    int queued = 0;  // what the channel took before it was full
    {
        DebugMonitor* viewer = nullptr;
        char error[256];
        ASSERT_EQ(DEBUG_MONITOR_OPENED, DebugMonitorOpen(&viewer, error, sizeof error)) << error;
        static char data[65536];
        uint32_t sender = 0;
        uint32_t missed = 0;
        // Whatever this process missed before is told with this one.
        PlatformDebugOutput("before\n");
        while (DebugMonitorReceive(viewer, data, sizeof data, &sender, &missed, 5000) >= 0 &&
               !(sender == selfId && strcmp(data, "before\n") == 0)) {
        }
        for (int n = 0; n < sent; ++n) PlatformDebugOutput(("dropped " + std::to_string(n) + "\n").c_str());
        while (DebugMonitorReceive(viewer, data, sizeof data, &sender, &missed, 100) >= 0) {
            queued += sender == selfId && strncmp(data, "dropped ", 8) == 0;
        }
        DebugMonitorClose(viewer);
    }
    ASSERT_LT(queued, sent);
    TempFolder folder;
    RunningCommand monitor({"monitor"}, folder.Path());
    ASSERT_TRUE(monitor.WaitForErr("listening"));
    PlatformDebugOutput("caught up\n");
    ASSERT_TRUE(monitor.WaitForOut(self + "caught up\n")) << monitor.Out();
    monitor.Stop();
    EXPECT_NE(std::string::npos,
              monitor.Out().find(self + "slotlog monitor: missed " + std::to_string(sent - queued) +
                                 " strings\n" + self + "caught up\n"))
        << monitor.Out();
}

// A process whose last strings were dropped (here: while a viewer stalled)
// tells the next monitor how many as it ends: the monitor's own line comes
// although no string of that process follows it.
TEST(SlotlogCommand, MonitorSaysWhatAProcessMissedBeforeItEnded) {
    TempFolder folder;
    const int sent = 40;
    const std::string written = folder.File("written"), end = folder.File("end");
    ChildProcess helper;
    uint32_t pid = 0;
    int queued = 0;  // what the stalled viewer's channel took
    {
        DebugMonitor* viewer = nullptr;
        char error[256];
        ASSERT_EQ(DEBUG_MONITOR_OPENED, DebugMonitorOpen(&viewer, error, sizeof error)) << error;
        ASSERT_TRUE(helper.Start(HelperProgramPath("missed_at_end_helper"),
                                 {std::to_string(sent), written, end}));
        for (int waited = 0; !FileExists(written) && waited < 60000; waited += 10) {
            PlatformSleep(10);
        }
        pid = static_cast<uint32_t>(strtoul(ReadWholeFile(written).c_str(), nullptr, 10));
        static char data[65536];
        uint32_t sender = 0, missed = 0;
        while (DebugMonitorReceive(viewer, data, sizeof data, &sender, &missed, 200) >= 0) {
            queued += sender == pid;
        }
        DebugMonitorClose(viewer);
    }
    ASSERT_LT(queued, sent);
    RunningCommand monitor({"monitor", "--pid", std::to_string(pid)}, folder.Path());
    ASSERT_TRUE(monitor.WaitForErr("listening"));
    WriteWholeFile(end, "");
    EXPECT_EQ(0, helper.Wait());
    const std::string line =
        SenderTag(pid) + "slotlog monitor: missed " + std::to_string(sent - queued) + " strings\n";
    EXPECT_TRUE(monitor.WaitForOut(line)) << monitor.Out();
    monitor.Stop();
    EXPECT_EQ(line, monitor.Out());
}

// How an INI file will be read: each key's value and what it becomes, keys
// that are not keys, where the log file goes; exit 1 with the module's
// result code when it would not start.
TEST(SlotlogCommand, ExplainsHowAModuleReadsItsIni) {
    const std::string sep(1, PlatformPathSeparator());
    const struct {
        const char* name;
        std::string content;
        int code;
        std::vector<std::string> says;
    } cases[] = {
        {"good",
         "[LOGInitSettings]\r\nEnable=yes\r\nFile=." + sep + "logs" + sep + "app.log\r\n"
         "Timeout=0\r\nMaxlines=40\r\nMaxLine=5\r\nFilterComments=Net*\r\n",
         0,
         {"-> yes: logging on", sep + "logs" + sep + "app.log: taken from the INI file's folder",
          "0: one attempt at the lock, no waiting", "-> 40 lines",
          "LogParams       (missing)", "-> yes (default): missing",
          "only names matching \"Net*\"",
          "unknown key \"MaxLine\": not read (did you mean MaxLines?)",
          "does not exist yet: the module creates it",
          "result: fnLOGInit returns 0: the module starts with logging on"}},
        {"comment", "[LOGInitSettings]\r\nEnable=yes ; on\r\nFile=x.log\r\n", 1,
         {"\"yes ; on\"", "inline \";\" comment",
          "result: fnLOGInit returns 6 (LOGERR_INVALID_SETTING)",
          "****LOG ERROR 00006 Invalid setting for switch Enable. Using default."}},
        {"values",
         "[LOGInitSettings]\r\nEnable=yes\r\nFile=x.log\r\nTimeout=abc\r\nWrapAtMax=Yes\r\n"
         "MaxLines=\r\nLogWave=no\r\nFilterFunctions=yes\r\nenable=no\r\n",
         0,
         {"2000 ms (default): a number is digits only",
          "a switch is \"yes\" or \"no\" in lower case",
          "0: no limit (default): empty, which counts as missing",
          "\"yes\" is taken as a pattern",
          "key \"enable\" is given more than once: the first one counts"}},
        {"unwrapped", "[LOGInitSettings]\r\nEnable=yes\r\nFile=x.log\r\nWrapAtMax=no\r\nMaxLines=x\r\n", 0,
         {"not read, as WrapAtMax is no"}},
        {"off", "[LOGInitSettings]\r\nEnable=no\r\n", 0,
         {"no: logging off", "result: fnLOGInit returns 0: the module starts with logging off"}},
        {"nofile", "[LOGInitSettings]\r\nEnable=yes\r\n", 1,
         {"result: fnLOGInit returns 5 (LOGERR_NO_LOG_PATH)"}},
        {"nosection", "[Other]\r\nEnable=yes\r\n", 1,
         {"section [LOGInitSettings]: not found, or empty",
          "result: fnLOGInit returns 4 (LOGERR_NO_ENABLE_SWITCH)"}},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string ini = folder.File(std::string(c.name) + ".INI");
        WriteWholeFile(ini, c.content);
        CommandResult result = RunSlotlog({"ini", ini}, folder.Path());
        EXPECT_EQ(c.code, result.code) << result.out;
        for (const std::string& text : c.says) {
            EXPECT_NE(std::string::npos, result.out.find(text)) << text << "\n" << result.out;
        }
    }
    CommandResult missing = RunSlotlog({"ini", folder.File("none.INI")}, folder.Path());
    EXPECT_EQ(1, missing.code);
    EXPECT_NE(std::string::npos, missing.out.find("returns 3 (LOGERR_INVALID_INI_FILE)"));

    // Named by the module: a relative File stays relative to its current folder.
    WriteWholeFile(folder.File("given.ini"), "[LOGInitSettings]\r\nEnable=yes\r\nFile=." + sep +
                                                 "x.log\r\n");
    CommandResult given = RunSlotlog({"ini", "--given", folder.File("given.ini")}, folder.Path());
    EXPECT_EQ(0, given.code);
    EXPECT_NE(std::string::npos, given.out.find("relative to the process's current folder"))
        << given.out;

    // A byte-order mark before the section: the profile reader of Linux does
    // not see the section behind it; the command says so either way.
    WriteWholeFile(folder.File("bom.INI"),
                   "\xEF\xBB\xBF[LOGInitSettings]\r\nEnable=yes\r\nFile=x.log\r\n");
    CommandResult bom = RunSlotlog({"ini", folder.File("bom.INI")}, folder.Path());
    bool hidden = bom.out.find("byte-order mark, which hides") != std::string::npos;
    EXPECT_TRUE(hidden || bom.out.find("byte-order mark; the section is found") != std::string::npos)
        << bom.out;
    EXPECT_EQ(hidden ? 1 : 0, bom.code) << bom.out;
}

// The Windows builds have no RELP (they have TLS, through Schannel):
// slotlog.exe says so when it reads the command line, and ships nothing.
#if defined(_WIN32)
TEST(SlotlogCommand, TransportsNotInTheBuildAreRefusedByName) {
    for (const char* target : {"relp://127.0.0.1:2514", "relp+tls://127.0.0.1:2514"}) {
        SCOPED_TRACE(target);
        CommandResult result = RunSlotlog({"tail", "--syslog", target, "small.log"});
        EXPECT_EQ(2, result.code);
        EXPECT_NE(std::string::npos, result.err.find("is not available in this build"))
            << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
}
#endif

}  // namespace

namespace {

// One run of the command: its arguments, what it reads on standard input,
// and the start of its output and of its error output.
struct CommandCase {
    std::vector<std::string> arguments;
    std::string out;  // what standard output begins with ("" for nothing)
    std::string err;  // what standard error begins with ("" for nothing)
    int code;
    std::string input = "";
};

std::string NameOf(const std::vector<std::string>& arguments) {
    std::string name = "slotlog";
    for (const std::string& argument : arguments) name += " " + argument;
    return name;
}

void RunCases(const std::vector<CommandCase>& cases, const std::string& folder) {
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(NameOf(c.arguments));
        CommandResult result = RunSlotlog(c.arguments, folder, c.input);
        EXPECT_EQ(c.code, result.code) << result.err;
        EXPECT_EQ(c.out, result.out.substr(0, c.out.size()));
        if (c.out.empty()) {
            EXPECT_EQ("", result.out.substr(0, 400));
        }
        EXPECT_EQ(c.err, result.err.substr(0, c.err.size()));
        if (c.err.empty()) {
            EXPECT_EQ("", result.err);
        }
    }
}

const char kLastRingEntry[] =
    "26-01-15 10:00:31.51       NETAPP 00001A2C 00001A2C      NETCORE  netcore.cpp 00070 "
    "****ERROR   E42 peer closed the connection\n";

}  // namespace

// Times as journalctl takes them: from now, today, ISO 8601 with or without
// a zone, the file's own form; counted back from the newest entry only when
// asked for; a range that ends before it starts is a usage error.
TEST(SlotlogCommand, TimeArgumentsAsJournalctlTakesThem) {
    RunCases({
        {{"cat", "--since", "10 min ago", "sound_ring.log"}, "", "", 0},
        {{"cat", "--since", "-5m", "sound_ring.log"}, "", "", 0},
        {{"cat", "--since", "1h30m", "sound_ring.log"}, "", "", 0},
        {{"cat", "--since", "yesterday", "sound_ring.log"}, "", "", 0},
        {{"cat", "--until", "now", "--since", "2026-01-15T10:00:31", "--entries", "sound_ring.log"},
         kLastRingEntry, "", 0},
        {{"cat", "--since", "2026-01-15 10:00:31.5", "--entries", "sound_ring.log"}, kLastRingEntry, "", 0},
        {{"cat", "--since", "newest", "--entries", "sound_ring.log"}, kLastRingEntry, "", 0},
        {{"cat", "--since", "NEWEST - 1s", "--entries", "sound_ring.log"}, kLastRingEntry, "", 0},
        {{"cat", "--since", "2026-01-15T10:00:40", "--until", "2026-01-15T10:00:20", "small.log"}, "",
         "slotlog cat: --since '2026-01-15T10:00:40' is after --until '2026-01-15T10:00:20'", 2},
        {{"cat", "--since", "now", "--until", "yesterday", "small.log"}, "",
         "slotlog cat: --since 'now' is after --until 'yesterday'", 2},
        {{"trace", "--since", "newest-1m", "--until", "newest-2m", "small.log"}, "",
         "slotlog trace: --since 'newest-1m' is after --until 'newest-2m'", 2},
        {{"cat", "--since", "2026-13-01", "small.log"}, "", "slotlog cat: --since: '2026-13-01' is no time", 2},
        {{"cat", "--since", "5 fortnights ago", "small.log"}, "",
         "slotlog cat: --since: '5 fortnights ago' is no time", 2},
    }, Fixtures());

    // A file written now: "ago" counts from the clock, not from the file.
    TempFolder folder;
    Writer writer(folder.Path(), "now", "WrapAtMax=no\r\n");
    writer.Comment("written now");
    const std::string written = "        written now\n";
    for (const auto& [since, until, shown] :
         {std::make_tuple("10 min ago", "+1h", true), std::make_tuple("today", "tomorrow", true),
          std::make_tuple("-1d", "now", true), std::make_tuple("yesterday", "today", false),
          std::make_tuple("-1h", "1 min ago", false)}) {
        SCOPED_TRACE(std::string(since) + " .. " + until);
        CommandResult result =
            RunSlotlog({"cat", "--grep", "written", "--since", since, "--until", until, "now.log"},
                       folder.Path());
        EXPECT_EQ(0, result.code) << result.err;
        EXPECT_EQ(shown, result.out.size() > written.size() &&
                             result.out.substr(result.out.size() - written.size()) == written)
            << result.out;
    }
}

// --version, help and a misspelt command, as git and jq answer them.
TEST(SlotlogCommand, VersionHelpAndMisspeltCommands) {
    RunCases({
        {{"--version"}, "slotlog " SLOTLOG_TEST_VERSION "\n", "", 0},
        {{"help"}, "Reads slotlog trace logs", "", 0},
        {{"help", "cat"}, "Entries of log files", "", 0},
        {{"help", "tail", "extra"}, "The last entries", "", 0},
        {{"chek", "small.log"}, "", "slotlog: 'chek' is not a slotlog command; did you mean check?\n", 2},
        {{"Stat", "small.log"}, "", "slotlog: 'Stat' is not a slotlog command; did you mean stats?\n", 2},
        {{"help", "taill"}, "", "slotlog: 'taill' is not a slotlog command; did you mean tail?\n", 2},
        {{"frobnicate"}, "", "slotlog: 'frobnicate' is not a slotlog command\nThe commands: cat, tail", 2},
        {{}, "", "slotlog: a command is required: cat, tail, check", 2},
    }, Fixtures());
}

// "-" reads standard input (here a pipe) as cat, grep and jq do; a file that
// is not a log is named as such; file names are escaped wherever they are
// printed, as texts are.
TEST(SlotlogCommand, StandardInputFilesThatAreNoLogsAndEscapedNames) {
    const std::string sep(1, PlatformPathSeparator());
    const std::string small = ReadWholeFile(Fixtures() + sep + "small.log");
    const std::string ring = ReadWholeFile(Fixtures() + sep + "sound_ring.log");
    ASSERT_FALSE(small.empty());
    TempFolder folder;
    WriteWholeFile(folder.File("notes.txt"), "these are notes,\nnot a log\n");
    WriteWholeFile(folder.File("small.log"), small);
    const std::string smallLines = RunSlotlog({"cat", "small.log"}, folder.Path()).out;
    const std::string ringStats = RunSlotlog({"stats", "sound_ring.log"}).out;
    ASSERT_FALSE(smallLines.empty());
    RunCases({
        {{"cat", "-"}, smallLines, "", 0, small},
        {{"cat", "--json", "-"}, "{\"file\":\"-\",\"slots\":[1],\"kind\":\"entry\"", "", 0, small},
        {{"cat", "--grep", "line 5", "small.log", "-"}, "small.log: 26-01-15 10:00:02.50", "", 0, ring},
        {{"check", "-"}, "-: 6 lines, 5 entries, wrapped at slot 6, 0 problems\n", "", 0, small},
        {{"stats", "-"}, "-:" + ringStats.substr(ringStats.find('\n')), "", 0, ring},
        {{"trace", "-"}, "{\"traceEvents\":[", "", 0, small},
        {{"cat", "notes.txt"}, "", "slotlog: notes.txt: not a slotlog log file\n", 1},
        {{"stats", "small.log", "notes.txt"}, "small.log:\n", "slotlog: notes.txt: not a slotlog log file\n", 1},
        {{"cat", "-"}, "", "slotlog: -: not a slotlog log file\n", 1, "these are notes\n"},
        {{"cat", "x\x1b[2J.log"}, "", "slotlog: cannot open x\\x1b[2J.log: ", 1},
        {{"stats", "x\x1b]0;t\x07.log"}, "", "slotlog: cannot open x\\x1b]0;t\\x07.log: ", 1},
        {{"report", "small.log", "-o", "no" + sep + "x\x1b[2J.html"}, "",
         "slotlog report: cannot write no" + sep + "x\\x1b[2J.html: ", 1},
    }, folder.Path());
#if !defined(_WIN32)
    // Names that Windows does not allow: a log whose name holds an escape
    // sequence, checked and counted.
    WriteWholeFile(folder.File("x\x1b[2J.log"), small);
    RunCases({
        {{"check", "x\x1b[2J.log"}, "x\\x1b[2J.log: 6 lines", "", 0},
        {{"stats", "x\x1b[2J.log"}, "x\\x1b[2J.log:\n", "", 0},
        {{"tail", "-n", "1", "--state", "s\x1b[2J.state", "x\x1b[2J.log"}, "26-01-15", "", 0},
        {{"tail", "-n", "1", "--state", "s\x1b[2J.state", "x\x1b[2J.log"}, "",
         "slotlog tail: going on after the last entry delivered (s\\x1b[2J.state)\n", 0},
    }, folder.Path());
#endif
}

// What a newcomer types first: tail -N and tail reading standard input, a
// case-insensitive --grep, usage errors that name their command and where
// to read on, impossible dates refused and @EPOCH taken, check on a file
// that is no log at all in one line, and the readers saying in one line
// that a file has problems that check lists.
TEST(SlotlogCommand, RoughEdgesOfTheFirstHour) {
    const std::string sep(1, PlatformPathSeparator());
    const std::string small = ReadWholeFile(Fixtures() + sep + "small.log");
    ASSERT_FALSE(small.empty());
    const std::string lastTwo = RunSlotlog({"tail", "-n", "2", "sound_ring.log"}).out;
    const std::string lastSmall = RunSlotlog({"tail", "-n", "1", "small.log"}).out;
    ASSERT_FALSE(lastTwo.empty());
    TempFolder folder;
    // 60 KB that are no log: not a line of the form, no header.
    std::string noise(60000, '\0');
    uint32_t seed = 12345;
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 23);
    WriteWholeFile(folder.File("random.bin"), noise);
    // A header block of NUL bytes, as a crash leaves it: a damaged log, as
    // the writers take it, whatever follows.
    WriteWholeFile(folder.File("zeroed.log"), std::string(1000, '\0') + "text after it\n");
    for (const char* name : {"zero_byte.log", "partial_slot.log", "sound_ring.log", "small.log"}) {
        WriteWholeFile(folder.File(name), ReadWholeFile(Fixtures() + sep + name));
    }
    auto help = [](const char* command) {
        return std::string("Run 'slotlog ") + command + " --help' for more information.\n";
    };
    RunCases({
        {{"tail", "-2", "sound_ring.log"}, lastTwo, "", 0},
        {{"tail", "--entries", "-2", "sound_ring.log"},
         RunSlotlog({"tail", "--entries", "-n", "2", "sound_ring.log"}, folder.Path()).out, "", 0},
        {{"tail", "-n", "1", "-"}, lastSmall, "", 0, small},
        {{"tail", "-1", "-"}, lastSmall, "", 0, small},
        {{"cat", "--grep", "PEER CLOSED", "-i", "--entries", "sound_ring.log"}, kLastRingEntry, "", 0},
        {{"cat", "--grep", "PEER CLOSED", "--entries", "sound_ring.log"}, "", "", 0},
        // Every usage error: the command, what is wrong, where to read on.
        {{"cat"}, "", "slotlog cat: FILE is required\n" + help("cat"), 2},
        {{"tail", "--bogus", "small.log"}, "", "slotlog tail: ", 2},
        {{"check", "--max-problems", "x", "small.log"}, "", "slotlog check: ", 2},
        {{"stats"}, "", "slotlog stats: FILE is required\n" + help("stats"), 2},
        {{"report", "--since"}, "", "slotlog report: ", 2},
        {{"monitor", "--color", "pink"}, "", "slotlog monitor: ", 2},
        {{"cat", "--pid", "12x", "small.log"}, "", "slotlog cat: --pid: '12x' is no id\n" + help("cat"), 2},
        // Dates of the calendar only; seconds since 1970 as date +%s gives them.
        {{"cat", "--since", "2027-02-31", "small.log"}, "",
         "slotlog cat: --since: '2027-02-31' is no time: the calendar has no 2027-02-31", 2},
        {{"cat", "--until", "26-04-31 10:00", "small.log"}, "", "slotlog cat: --until: '26-04-31 10:00' is no time", 2},
        {{"cat", "--since", "2028-02-29", "small.log"}, "", "", 0},
        {{"cat", "--since", "@0", "--entries", "small.log"}, "26-01-15 10:00:", "", 0},
        {{"cat", "--until", "@946684800.5", "small.log"}, "", "", 0},
        {{"cat", "--since", "@12x", "small.log"}, "", "slotlog cat: --since: '@12x' is no time", 2},
        // No log at all: one line, as cat says it.
        {{"check", "random.bin"}, "", "slotlog: random.bin: not a slotlog log file\n", 1},
        {{"cat", "random.bin"}, "", "slotlog: random.bin: not a slotlog log file\n", 1},
        {{"cat", "zeroed.log"}, "", "slotlog: zeroed.log: damaged: the header is not valid", 0},
        // Problems check would list, in one line of every reader.
        {{"cat", "zero_byte.log"}, "26-01-15",
         "slotlog: zero_byte.log: damaged: 1 slot that is no log line; 'slotlog check zero_byte.log' "
         "lists the problems\n", 0},
        {{"cat", "--entries", "zero_byte.log"}, "26-01-15",
         "slotlog: zero_byte.log: damaged: 1 slot that is no log line; ", 0},
        {{"stats", "partial_slot.log"}, "partial_slot.log:", "slotlog: partial_slot.log: damaged: ", 0},
        {{"trace", "partial_slot.log"}, "{", "slotlog: partial_slot.log: damaged: ", 0},
    }, folder.Path());
    // One line each, naming what check would list.
    for (const char* name : {"zero_byte.log", "partial_slot.log"}) {
        CommandResult cat = RunSlotlog({"cat", name}, folder.Path());
        SCOPED_TRACE(cat.err);
        EXPECT_EQ(1, std::count(cat.err.begin(), cat.err.end(), '\n'));
        EXPECT_EQ(1, RunSlotlog({"check", name}, folder.Path()).code);
    }
    EXPECT_NE(std::string::npos,
              RunSlotlog({"cat", "partial_slot.log"}, folder.Path()).err.find(" bytes after the last slot"));
}

// An output file is replaced only by a whole new one: a report of a file
// that cannot be read leaves the last report, and no temporary file stays.
TEST(SlotlogCommand, OutputFileReplacedOnlyWhenWhole) {
    TempFolder folder;
    const std::string sep(1, PlatformPathSeparator());
    WriteWholeFile(folder.File("small.log"), ReadWholeFile(Fixtures() + sep + "small.log"));
    for (const char* command : {"report", "trace"}) {
        SCOPED_TRACE(command);
        std::string out = std::string("good.") + command;
        ASSERT_EQ(0, RunSlotlog({command, "small.log", "-o", out}, folder.Path()).code);
        const std::string good = ReadWholeFile(folder.File(out));
        ASSERT_GT(good.size(), 100u);
        RunCases({
            {{command, "nosuch.log", "-o", out}, "", "slotlog: cannot open nosuch.log: no such file\n", 1},
            {{command, "small.log", "nosuch.log", "-o", out}, "", "slotlog: cannot open nosuch.log", 1},
        }, folder.Path());
        EXPECT_EQ(good, ReadWholeFile(folder.File(out)));
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"good.report", "good.trace", "small.log"}), names);
}

// Names as the command takes them: a log in a folder named outside the ANSI
// code page, read, checked and followed, its place kept in a state file
// named so too; state files at paths of 259, 260, 261 and 300 characters,
// longer than Windows's ANSI calls take; and a device (NUL, /dev/null),
// which every command that reads log files refuses as tail does.
TEST(SlotlogCommand, NamesOfAnyLengthAndAnyScript) {
    TempFolder folder;
    const std::string sep(1, PlatformPathSeparator());
    const std::string japanese = "\xe6\x97\xa5\xe6\x9c\xac";  // 日本
    const std::string state = "\xe7\x8a\xb6\xe6\x85\x8b";     // 状態
    namespace fs = std::filesystem;
    fs::create_directories(fs::u8path(folder.Path() + sep + "na" + sep + japanese));
    const std::string log = "na/" + japanese + "/" + japanese + ".log";
    fs::copy_file(fs::u8path(Fixtures() + sep + "small.log"), fs::u8path(folder.Path() + sep + log));
    fs::copy_file(fs::u8path(Fixtures() + sep + "small.log"), fs::u8path(folder.File("small.log")));
    const std::string smallLines = RunSlotlog({"cat", "small.log"}).out;
    const std::string lastLine =
        "26-01-15 10:00:08.50        SMALL 00000777 00000777        SMALL      small.c 00018         line 8\n";
    ASSERT_FALSE(smallLines.empty());
    const std::string stateFile = "na/" + japanese + "/" + state + ".state";
#if defined(_WIN32)
    const std::string device = "nul.log";
#else
    const std::string device = "/dev/null";
#endif
    std::vector<CommandCase> cases = {
        {{"cat", log}, smallLines, "", 0},
        {{"check", log}, log + ": 6 lines, 5 entries, wrapped at slot 6, 0 problems\n", "", 0},
        {{"tail", "-n", "1", "--state", stateFile, log}, lastLine, "", 0},
        {{"tail", "-n", "1", "--state", stateFile, log}, "",
         "slotlog tail: going on after the last entry delivered (" + stateFile + ")\n", 0},
        {{"cat", "na/" + japanese + "/x.log"}, "",
         "slotlog: cannot open na/" + japanese + "/x.log: no such file\n", 1},
    };
    for (size_t length : {259u, 260u, 261u, 300u}) {
        std::string path = PathOfLength(folder.Path(), length, ".state");
        cases.push_back({{"tail", "-n", "1", "--state", path, "small.log"}, lastLine, "", 0});
        cases.push_back({{"tail", "-n", "1", "--state", path, "small.log"}, "",
                         "slotlog tail: going on after the last entry delivered (" + path + ")\n", 0});
    }
    for (const char* command : {"cat", "check", "stats", "tail"}) {
        cases.push_back({{command, device}, "",
                         "slotlog: cannot open " + device + ": not a regular file\n", 1});
    }
    RunCases(cases, folder.Path());
    // INI files at such paths, as a module names them.
    for (size_t length : {259u, 260u, 261u, 300u}) {
        SCOPED_TRACE(length);
        std::string ini = PathOfLength(folder.Path(), length, ".ini");
        ASSERT_TRUE(WriteFileAnyLength(ini, "[LOGInitSettings]\r\nEnable=yes\r\nFile=" +
                                                folder.File("x.log") + "\r\n"));
        CommandResult result = RunSlotlog({"ini", "--given", ini}, folder.Path());
        EXPECT_EQ(0, result.code) << result.err;
        EXPECT_NE(std::string::npos,
                  result.out.find("result: fnLOGInit returns 0: the module starts with logging on"))
            << result.out;
    }
}

// tail as tail(1) and journalctl -f: several files, each after a header;
// cat's filters, the last N that match; -n +N from the Nth entry on.
TEST(SlotlogCommand, TailOnSeveralFilesWithFilters) {
    const std::string ringLast2 =
        "26-01-15 10:00:30.14       NETAPP 00001A2C 00001A2C      NETCORE  netcore.cpp 00060         connected\n" +
        std::string(kLastRingEntry);
    const std::string smallLast2 =
        "26-01-15 10:00:06.50        SMALL 00000777 00000777        SMALL      small.c 00017         line 7\n"
        "26-01-15 10:00:08.50        SMALL 00000777 00000777        SMALL      small.c 00018         line 8\n";
    const std::string shortWrite =
        "26-01-15 10:00:28.77       NETAPP 00001A2C 00001A2C      STORAGE    storage.c 00055 ****ERROR    -5 short write\n";
    RunCases({
        {{"tail", "-n", "2", "sound_ring.log", "small.log"},
         "==> sound_ring.log <==\n" + ringLast2 + "\n==> small.log <==\n" + smallLast2, "", 0},
        {{"tail", "-n", "+22", "sound_ring.log"}, shortWrite + ringLast2, "", 0},
        {{"tail", "-n", "+1", "small.log"}, "26-01-15 10:00:00.50        SMALL", "", 0},
        {{"tail", "-n", "2", "--errors", "sound_ring.log"}, shortWrite + kLastRingEntry, "", 0},
        {{"tail", "-n", "1", "--grep", "line", "--since", "newest-3s", "small.log"},
         smallLast2.substr(smallLast2.find('\n') + 1), "", 0},
        {{"tail", "-n", "+3", "--module", "storage", "--errors", "sound_ring.log"}, shortWrite, "", 0},
        {{"tail", "-n", "2", "nosuch.log", "small.log"}, "==> small.log <==\n" + smallLast2,
         "slotlog: cannot open nosuch.log: no such file\n", 1},
        {{"tail", "-n", "-3", "small.log"}, "", "slotlog tail: --lines: -3 is no count", 2},
        {{"tail", "-n", "x5", "small.log"}, "", "slotlog tail: --lines: x5 is no count", 2},
        {{"tail", "--state", "s.state", "small.log", "sound_ring.log"}, "",
         "slotlog tail: --state keeps the place in one file", 2},
    }, Fixtures());
}

// tail -F waits for a file that does not exist yet, reads it whole when a
// writer makes it, and follows it when it is removed and made again.
TEST(SlotlogCommand, TailFollowsAFileByNameBeforeItExists) {
    TempFolder folder;
    std::string log = folder.File("later.log");
    std::string helper = HelperProgramPath("log_writer_helper");
    RunningCommand follower({"tail", "-F", "-n", "1", "--interval", "20", "later.log"}, folder.Path());
    ASSERT_TRUE(follower.Started());
    ASSERT_TRUE(follower.WaitForOut("-- the file cannot be read (no such file); waiting for it --\n"));
    ChildProcess first;
    ASSERT_TRUE(first.Start(helper, {"write", log, "1", "1", "20", "1", "2500", "2000"}));
    ASSERT_EQ(0, first.Wait());
    ASSERT_TRUE(follower.WaitForOut(" w1.0 19\n"));
    ASSERT_EQ(0, std::remove(log.c_str()));
    ASSERT_TRUE(follower.WaitForOut(
        " w1.0 19\n-- the file cannot be read (no such file); waiting for it --\n"));
    ChildProcess again;
    ASSERT_TRUE(again.Start(helper, {"write", log, "2", "1", "20", "1", "2500", "2000"}));
    ASSERT_EQ(0, again.Wait());
    ASSERT_TRUE(follower.WaitForOut(" w2.0 19\n"));
    follower.Stop();
    auto numbers = NumbersByWriter(follower.Out());
    EXPECT_TRUE(AllOnceInOrder(numbers["w1.0"], 20)) << follower.Out();
    EXPECT_TRUE(AllOnceInOrder(numbers["w2.0"], 20)) << follower.Out();
    EXPECT_NE(std::string::npos, follower.Out().find("-- the file was started afresh --"));
}

// tail --syslog without -f is a one-off send: a collector that cannot be
// reached is given up after --give-up seconds, with exit 1 (port 9 of the
// loopback: nothing listens there).
TEST(SlotlogCommand, TailGivesUpOnACollectorItCannotReach) {
    CommandResult result =
        RunSlotlog({"tail", "--syslog", "127.0.0.1:9", "--give-up", "1", "-n", "2", "small.log"});
    EXPECT_EQ(1, result.code);
    EXPECT_EQ(0u, result.err.find("slotlog: cannot reach the collector at tcp://127.0.0.1:9: "))
        << result.err;
    EXPECT_NE(std::string::npos,
              result.err.find("slotlog: gave up sending to tcp://127.0.0.1:9: away for more than 1 s\n"))
        << result.err;
    RunCases({{{"tail", "--give-up", "1", "small.log"}, "", "slotlog tail: --give-up requires --syslog", 2}}, Fixtures());
}

// ini lists every problem of a file in one run, the first that keeps the
// module from starting as its result; a missing file is "not found"; the
// channel the error line goes to is named as this platform has it.
TEST(SlotlogCommand, IniListsEveryProblemAtOnce) {
    TempFolder folder;
    std::string ini = folder.File("five.INI");
    WriteWholeFile(ini, "[LOGInitSettings]\r\nEnable=yes ; on\r\nTimeout=abc\r\nMaxLine=5\r\n"
                        "WrapAtMax=Yes\r\nFilterComments=yes\r\n");
    CommandResult result = RunSlotlog({"ini", ini}, folder.Path());
    EXPECT_EQ(1, result.code);
    for (const char* says :
         {"\"yes ; on\"            -> the module does not start: the profile reader keeps an inline",
          "File            (missing)             -> the module does not start: File is needed",
          "2000 ms (default): a number is digits only", "a switch is \"yes\" or \"no\" in lower case",
          "\"yes\" is taken as a pattern", "unknown key \"MaxLine\": not read (did you mean MaxLines?)",
          "result: fnLOGInit returns 6 (LOGERR_INVALID_SETTING)",
#if defined(_WIN32)
          "the module does not start; the debugger output (OutputDebugString) gets",
#else
          "the module does not start; the debug output (slotlog monitor) gets",
#endif
         }) {
        EXPECT_NE(std::string::npos, result.out.find(says)) << says << "\n" << result.out;
    }
    CommandResult missing = RunSlotlog({"ini", folder.File("none.INI")}, folder.Path());
    EXPECT_EQ(1, missing.code);
    EXPECT_NE(std::string::npos, missing.out.find("\n  not found\n")) << missing.out;
}

// grep's context: -A, -B and -C around the entries the filters choose,
// groups apart set off by "--" (none in JSON, which stays JSON Lines).
TEST(SlotlogCommand, ContextAroundMatches) {
    const char* const kEntries[] = {
        "26-01-15 10:00:10.96       NETAPP 00001A2C 00001A2C      STORAGE    storage.c 00040         Writing the block map back",
        "26-01-15 10:00:12.33       NETAPP 00001A2C 00001A2C      STORAGE    storage.c 00055 ****ERROR    -5 short write",
        "26-01-15 10:00:13.70       NETAPP 00001A2C 00001A2C      NETCORE  netcore.cpp 00060         connected",
        "26-01-15 10:00:30.14       NETAPP 00001A2C 00001A2C      NETCORE  netcore.cpp 00060         connected",
        "26-01-15 10:00:31.51       NETAPP 00001A2C 00001A2C      NETCORE  netcore.cpp 00070 ****ERROR   E42 peer closed the connection",
    };
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> lines;  // the start of each line of the output
    } cases[] = {
        {{"cat", "--entries", "--grep", "E42", "-B", "1", "sound_ring.log"}, {kEntries[3], kEntries[4]}},
        {{"cat", "--entries", "--grep", "E42", "-C", "1", "-B", "0", "sound_ring.log"}, {kEntries[4]}},
        {{"cat", "--entries", "--grep", "short", "-A", "1", "--until", "26-01-15 10:00:19", "sound_ring.log"},
         {kEntries[1], kEntries[2]}},
        {{"cat", "--entries", "--errors", "-C", "1", "--until", "26-01-15 10:00:14", "sound_ring.log"},
         {kEntries[0], kEntries[1], kEntries[2]}},
        {{"cat", "--entries", "--grep", "-5 short", "-A", "1", "--since", "26-01-15 10:00:12",
          "--until", "26-01-15 10:00:21", "sound_ring.log"},
         {kEntries[1], kEntries[2], "--", "26-01-15 10:00:20.55", "26-01-15 10:00:21.92"}},
        {{"cat", "--json", "--grep", "-5 short", "-A", "1", "--until", "26-01-15 10:00:21", "sound_ring.log"},
         {"{\"file\"", "{\"file\"", "{\"file\"", "{\"file\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NameOf(c.arguments));
        CommandResult result = RunSlotlog(c.arguments);
        ASSERT_EQ(0, result.code) << result.err;
        std::vector<std::string> lines = Lines(result.out);
        ASSERT_EQ(c.lines.size(), lines.size()) << result.out;
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(c.lines[i], lines[i].substr(0, c.lines[i].size()));
    }
    // Two lines of an entry kept before a match stay whole.
    CommandResult kept = RunSlotlog({"cat", "--errors", "-B", "1", "--until", "26-01-15 10:00:13", "sound_ring.log"});
    std::vector<std::string> lines = Lines(kept.out);
    ASSERT_EQ(3u, lines.size()) << kept.out;
    EXPECT_EQ(std::string(84, ' ') + "        e text column, each under the one before.", lines[1]);
}

// Colour as git and journalctl give it: always, never, and auto, which is
// none when the output is no terminal (here a file). Logged escape bytes
// stay escaped among the command's own.
TEST(SlotlogCommand, ColourOnlyWhenAskedOrOnATerminal) {
    const std::string error =
        "\x1b[2m26-01-15 10:00:31.51\x1b[0m       NETAPP 00001A2C 00001A2C \x1b[1m     NETCORE\x1b[0m  "
        "netcore.cpp 00070 \x1b[31m****ERROR   E42 peer closed the connection\x1b[0m\n";
    RunCases({
        {{"cat", "--color=always", "--grep", "E42", "sound_ring.log"}, error, "", 0},
        {{"tail", "-n", "1", "--colour", "always", "sound_ring.log"}, error, "", 0},
        {{"cat", "--color=never", "--grep", "E42", "sound_ring.log"}, kLastRingEntry, "", 0},
        {{"cat", "--grep", "E42", "sound_ring.log"}, kLastRingEntry, "", 0},
        {{"cat", "--color=sometimes", "small.log"}, "", "slotlog cat: --color: sometimes not in {", 2},
    }, Fixtures());
    CommandResult control = RunSlotlog({"cat", "--color=always", "control_bytes.log"});
    EXPECT_NE(std::string::npos, control.out.find("title \\x1b]0;owned\\x07 clear")) << control.out;
    EXPECT_EQ(std::string::npos, control.out.find("\x1b]")) << control.out;
    CommandResult plain = RunSlotlog({"cat", "sound_ring.log", "small.log"});
    EXPECT_EQ(std::string::npos, plain.out.find('\x1b'));
}
