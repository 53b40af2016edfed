/*
 * Tests how a log file is opened, created, truncated and measured, and how its header is read and
 * written, with files in a temporary folder. A test builds a TestModule for a path and hands its
 * Name() to the function under test; Open and OnFile open the handle before that work and close it
 * afterwards. FileApiFault stands in for single file operations where the disk cannot easily show
 * a case, and the place where it is declared decides which calls it touches. DebugCapture has to
 * run before the failing calls, because the tests count the error strings it collects.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#include <direct.h>
#define chdir _chdir
#define getcwd _getcwd
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

#include "file_api_fault.h"
#include "frame/registry.h"
#include "log_test_module.h"
#include "logfile/log_file.h"
#include "slotlog.h"
#include "support/debug_capture.h"
#include "support/test_environment.h"

namespace {

class LogFile : public ::testing::Test {
protected:
    TempFolder folder_;
    std::string sep_ = std::string(1, PlatformPathSeparator());

    // Opens through OpenLogFile as a module does; the handle is closed.
    uint32_t Open(const TestModule& module) {
        PlatformFile file = PLATFORM_NO_FILE;
        uint32_t code = OpenLogFile(module.Name(), 260, &file);
        // A handle must come back exactly when the code is 0, so a caller can go by either.
        EXPECT_EQ(code == 0, file != PLATFORM_NO_FILE);
        PlatformFileClose(file);
        return code;
    }
};

TEST_F(LogFile, OpenCreatesMissingFoldersAndAFreshHeader) {
    std::string path = folder_.File("a" + sep_ + "b" + sep_ + "c" + sep_ + "new.log");
    TestModule module(path);
    ASSERT_EQ(0u, Open(module));
    std::string content = ReadWholeFile(path);
    EXPECT_EQ(FreshHeader(), content);
    EXPECT_EQ(0, MarkerOf(content));
    // 12 characters of label, a marker right-aligned in 10, 176 blanks and the line end make 200
    // bytes.
    EXPECT_EQ("Wrapped at: " + std::string(9, ' ') + "0" + std::string(176, ' ') + "\r\n",
              content.substr(200, 200));
}

TEST_F(LogFile, OpenLeavesAnExistingFileAsItIs) {
    // None of these is a whole valid log file, yet opening succeeds and changes no byte: the
    // header is not judged until ReadWrapMarker reads it.
    const std::string contents[] = {"", "not a log file at all", FreshHeader() + "x"};
    for (const std::string& content : contents) {
        std::string path = folder_.File("existing.log");
        WriteWholeFile(path, content);
        TestModule module(path);
        EXPECT_EQ(0u, Open(module));
        EXPECT_EQ(content, ReadWholeFile(path));
    }
}

TEST_F(LogFile, OpenFailures) {
    // A plain file under the name the first case needs as a folder, so that folder can be neither
    // found nor made.
    WriteWholeFile(folder_.File("plain"), "a file where a folder is needed");
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"file in the way", folder_.File("plain" + sep_ + "sub" + sep_ + "x.log")},
        {"relative path from '.' makes no folders",
         "." + sep_ + UniqueModuleName("missing-folder") + sep_ + "x.log"},
        {"forbidden character", folder_.File("bad;name.log")},
        {"path of 260 characters", folder_.File(std::string(300, 'n')).substr(0, 260)},
    };
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestModule module(c.path);
        EXPECT_EQ(LOGERR_OPEN_FAILED, Open(module));
        EXPECT_FALSE(FileExists(c.path));
    }
    // One string for each of the four cases: a failed open reports itself once, whichever step
    // failed.
    std::vector<std::string> strings = capture.WaitFor(4);
    ASSERT_EQ(4u, strings.size());
    EXPECT_EQ("****LOG ERROR 00007 Failed to open log file " + cases[0].path + ".\n", strings[0]);
    EXPECT_TRUE(FileExists(folder_.File("plain")));
}

TEST_F(LogFile, CreateLogFoldersWalksFromTheTop) {
    const struct {
        std::string path;
        uint32_t result;
        std::string made;  // deepest folder that exists afterwards, "" for none
    } cases[] = {
        {folder_.File("x" + sep_ + "y" + sep_ + "z.log"), 1, folder_.File("x" + sep_ + "y")},
        {folder_.File("x" + sep_ + "y" + sep_ + "again.log"), 1, folder_.File("x" + sep_ + "y")},
        {folder_.File("only.log"), 1, ""},
        {"z", 1, ""},
        {"." + sep_ + "dot-" + UniqueModuleName("f") + sep_ + "x.log", 1, ""},
        {folder_.File("f.txt" + sep_ + "below" + sep_ + "x.log"), 0, ""},
    };
    // Has to exist before the loop: the last case walks into it as if it were a folder and must
    // get 0. The second case meets folders made by the first, which still counts as success.
    WriteWholeFile(folder_.File("f.txt"), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.result, CreateLogFolders(c.path.c_str(), 260));
        if (!c.made.empty()) {
            EXPECT_TRUE(FileExists(c.made));
        }
        // The last part of a path is the log file's own name and must not be made, neither as a
        // folder nor as a file.
        EXPECT_FALSE(FileExists(c.path));
    }
    // Without a path there is nothing to make, which counts as success.
    EXPECT_EQ(1u, CreateLogFolders(nullptr, 260));
}

// A valid relative log path below a current folder that is valid too, the
// two together longer than Windows's ANSI file calls take (260 characters;
// 248 for a folder to create): the log file and its folders are made and
// opened all the same.
TEST_F(LogFile, RelativePathBelowADeepCurrentFolder) {
    std::string deep = folder_.Path();
    // Each round adds 31 characters, so a shorter start ends at 200 to 230, still below the 248 a
    // folder to create may have. The relative path adds 50 + 1 + 50 + 1 + 8 = 110 and a separator,
    // at least 311 in all.
    while (deep.size() < 200) {
        deep += sep_ + std::string(30, 'd');
        ASSERT_EQ(1, PlatformCreateFolder(deep.c_str())) << deep;
    }
    const std::string relative =
        std::string(50, 'r') + sep_ + std::string(50, 's') + sep_ + "deep.log";
    char former[1024];
    // Kept for the way back: the current folder belongs to the whole process, and later tests
    // would otherwise run inside `deep`.
    ASSERT_NE(nullptr, getcwd(former, sizeof former));
    ASSERT_EQ(0, chdir(deep.c_str()));
    TestModule module(relative);
    uint32_t opened = Open(module);
    PlatformFile file = PLATFORM_NO_FILE;
    uint64_t size = 0;
    // Reopened by the same relative name while the current folder is still `deep`; after the
    // switch back that name would point elsewhere. The results are compared only after the switch.
    uint32_t reread = PlatformFileOpenRead(relative.c_str(), &file);
    if (reread == PLATFORM_READ_OPENED) {
        PlatformFileSize(file, &size);
        PlatformFileClose(file);
    }
    ASSERT_EQ(0, chdir(former));
    EXPECT_GE(deep.size() + 1 + relative.size(), 260u);
    EXPECT_EQ(0u, opened);
    EXPECT_EQ(uint32_t{PLATFORM_READ_OPENED}, reread);
    EXPECT_EQ(FreshHeader().size(), size);
}

// Which names the folder walk asks about, on this platform's conventions:
// drives and UNC shares on Windows, the root on Linux.
TEST_F(LogFile, FolderWalkFollowsThePlatformsPaths) {
    struct Case {
        std::string path;
        std::vector<std::string> visited;
    };
    // A server name alone is no folder, so a UNC walk begins at \\server\share, and \\server\x.log
    // has nothing to ask about. "C:x.log" is relative to the drive's current folder and has no
    // folder part either. Separators are handed on as written, not changed to one kind.
    const std::vector<Case> windows = {
        {"\\\\server\\share\\a\\b\\x.log",
         {"\\\\server\\share", "\\\\server\\share\\a", "\\\\server\\share\\a\\b"}},
        {"\\\\server\\share\\x.log", {"\\\\server\\share"}},
        {"\\\\server\\x.log", {}},
        {"C:\\a\\b\\x.log", {"C:", "C:\\a", "C:\\a\\b"}},
        {"C:x.log", {}},
        {"\\top\\x.log", {"\\top"}},
        {"rel\\x.log", {"rel"}},
        // Windows takes a slash for a backslash.
        {"C:/a/b/x.log", {"C:", "C:/a", "C:/a/b"}},
        {"C:\\a/b\\x.log", {"C:", "C:\\a", "C:\\a/b"}},
        {"//server/share/a/x.log", {"//server/share", "//server/share/a"}},
        {"\\\\server/share\\x.log", {"\\\\server/share"}},
        {"rel/sub/x.log", {"rel", "rel/sub"}},
    };
    const std::vector<Case> posix = {
        {"/a/b/x.log", {"/a", "/a/b"}},
        {"/x.log", {}},
        {"rel/sub/x.log", {"rel", "rel/sub"}},
        {"x.log", {}},
    };
    // The names the hook below reports as present; everything else is missing, whatever the disk
    // holds. That lets the test use drives, shares and root folders that this machine may not
    // have.
    const std::vector<std::string> existing = {"\\\\server\\share", "//server/share",
                                               "\\\\server/share", "C:", "/a"};
    for (const Case& c : PlatformPathSeparator() == '\\' ? windows : posix) {
        SCOPED_TRACE(c.path);
        FileApiFault fault;
        fault.pathState = [&](const std::string& path) {
            for (const std::string& e : existing) {
                if (path == e) return static_cast<uint32_t>(PLATFORM_PATH_EXISTS);
            }
            return static_cast<uint32_t>(PLATFORM_PATH_MISSING);
        };
        EXPECT_EQ(1u, CreateLogFolders(c.path.c_str(), 260));
        EXPECT_EQ(c.visited, fault.Visited());
        // Only names that were asked about and found missing may be created, in the same order:
        // /a/b/x.log asks about /a and /a/b, and creates /a/b alone.
        std::vector<std::string> made;
        for (const std::string& name : c.visited) {
            if (std::find(existing.begin(), existing.end(), name) == existing.end()) {
                made.push_back(name);
            }
        }
        EXPECT_EQ(made, fault.Created());
    }
}

// A path that names a device or anything else but a file is refused when
// it is opened, at once and with the open failure, and left alone.
TEST_F(LogFile, DevicesAreNoLogFiles) {
    const std::vector<std::string> windows = {"NUL", folder_.File("NUL"), "\\\\.\\NUL", "CON"};
    std::vector<std::string> posix = {"/dev/null", "/dev/zero"};
#ifndef _WIN32
    // Nobody at the other end: an open that waited for a writer would hang.
    posix.push_back(folder_.File("fifo"));
    ASSERT_EQ(0, mkfifo(posix.back().c_str(), 0600));
#endif
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    size_t reports = 0;
    for (const std::string& path : PlatformPathSeparator() == '\\' ? windows : posix) {
        SCOPED_TRACE(path);
        ModuleOptions options;
        options.timeout = 2000;
        TestModule module(path, options);
        EXPECT_EQ(LOGERR_OPEN_FAILED, Open(module));
        EXPECT_EQ(LOGERR_OPEN_FAILED, module.Write("nowhere"));
        // Open and Write each report their own failure, hence two strings for each path. The total
        // grows because the capture keeps the strings of earlier paths.
        std::vector<std::string> strings = capture.WaitFor(reports += 2);
        ASSERT_EQ(reports, strings.size());
        EXPECT_EQ("****LOG ERROR 00007 Failed to open log file " + path + ".\n", strings.back());
    }
}

TEST_F(LogFile, TruncateEmptiesOrCreates) {
    std::string path = folder_.File("t.log");
    // Header plus 600 bytes, three slots that must be gone afterwards.
    WriteWholeFile(path, FreshHeader() + std::string(600, 'x'));
    TestModule module(path);
    for (int round = 0; round < 2; ++round) {  // existing, then missing
        PlatformFile file = PLATFORM_NO_FILE;
        ASSERT_EQ(0u, TruncateLogFile(module.Name(), &file));
        PlatformFileClose(file);
        EXPECT_EQ(FreshHeader(), ReadWholeFile(path));
        // Makes the second round start without a file, so the same call has to create it.
        std::remove(path.c_str());
    }
    // Unlike OpenLogFile, truncating makes no missing folders: it fails and leaves the handle at
    // PLATFORM_NO_FILE.
    TestModule nowhere(folder_.File("no" + sep_ + "folder.log"));
    PlatformFile file = PLATFORM_NO_FILE;
    EXPECT_EQ(LOGERR_OPEN_FAILED, TruncateLogFile(nowhere.Name(), &file));
    EXPECT_EQ(PLATFORM_NO_FILE, file);
}

// Runs `operation` on an open handle of a file with `content`.
template <typename Operation>
uint32_t OnFile(const TestModule& module, const std::string& content, Operation operation) {
    // Written anew for each run, so no case sees what an earlier one left. Because opening keeps
    // an existing file as it is, `operation` finds exactly `content`.
    WriteWholeFile(module.Path(), content);
    PlatformFile file = PLATFORM_NO_FILE;
    EXPECT_EQ(0u, OpenLogFile(module.Name(), 260, &file));
    uint32_t code = operation(file);
    PlatformFileClose(file);
    return code;
}

TEST_F(LogFile, HeaderMarkerAndLineCount) {
    TestModule module(folder_.File("h.log"));
    std::string edited = FreshHeader();
    // Same length as the real label, with only the blank after the colon changed, so the damage is
    // found by the label's text and not by a shifted position.
    edited.replace(200, 12, "Wrapped at:_");
    const struct {
        std::string content;
        uint32_t markerResult;
        uint32_t lines;
    } cases[] = {
        {FreshHeader(), 0, 0},
        {FreshHeader() + std::string(199, 'x'), 0, 0},
        {FreshHeader() + std::string(200, 'x'), 0, 1},
        {FreshHeader() + std::string(650, 'x'), 0, 3},
        {FreshHeader().substr(0, 999), LOGERR_DAMAGED_FILE, 0},
        {edited, LOGERR_DAMAGED_FILE, 0},
    };
    for (const auto& c : cases) {
        // 77 here and 99 below are values no case expects, which shows that the functions really
        // store their result, even when it is 0.
        uint32_t marker = 77;
        EXPECT_EQ(c.markerResult, OnFile(module, c.content, [&](PlatformFile file) {
                      return ReadWrapMarker(module.Name(), file, &marker);
                  }));
        if (c.markerResult == 0) {
            EXPECT_EQ(0u, marker);
            uint32_t count = 99;
            // Only whole slots count: 650 bytes after the header are 3 lines with 50 bytes left
            // over, and 199 bytes are none.
            EXPECT_EQ(0u, OnFile(module, c.content, [&](PlatformFile file) {
                          return CountLogLines(module.Name(), file, &count);
                      }));
            EXPECT_EQ(c.lines, count);
        }
    }
}

TEST_F(LogFile, HeaderRewriteKeepsTheRest) {
    TestModule module(folder_.File("w.log"));
    // 4000 bytes are 20 slots. The marker 57 points past them and must be stored all the same,
    // since WriteLogHeader is not asked to compare it with the file's size.
    std::string content = FreshHeader() + std::string(4000, 'L');
    EXPECT_EQ(0u, OnFile(module, content, [&](PlatformFile file) {
                  return WriteLogHeader(module.Name(), file, 57);
              }));
    std::string after = ReadWholeFile(module.Path());
    ASSERT_EQ(5000u, after.size());
    EXPECT_EQ(57, MarkerOf(after));
    EXPECT_EQ(content.substr(1000), after.substr(1000));
    EXPECT_EQ(content.substr(0, 200), after.substr(0, 200));
}

TEST_F(LogFile, FailuresAreReportedWithThePath) {
    const struct {
        const char* name;
        // The FileApiFault member that receives `which`, so one loop can drive failures of write,
        // seek, read and size. A failed seek is expected as a read error even while the header is
        // being written.
        std::atomic<int> FileApiFault::*fault;
        int which;
        uint32_t code;
        std::function<uint32_t(const TestModule&, PlatformFile)> operation;
    } cases[] = {
        {"header write", &FileApiFault::failWrite, 1, LOGERR_WRITE_FAILED,
         [](const TestModule& m, PlatformFile f) { return WriteLogHeader(m.Name(), f, 0); }},
        {"header seek", &FileApiFault::failSeek, 1, LOGERR_READ_FAILED,
         [](const TestModule& m, PlatformFile f) { return WriteLogHeader(m.Name(), f, 0); }},
        {"marker read", &FileApiFault::failRead, 1, LOGERR_READ_FAILED,
         [](const TestModule& m, PlatformFile f) {
             uint32_t marker;
             return ReadWrapMarker(m.Name(), f, &marker);
         }},
        {"marker seek", &FileApiFault::failSeek, 1, LOGERR_READ_FAILED,
         [](const TestModule& m, PlatformFile f) {
             uint32_t marker;
             return ReadWrapMarker(m.Name(), f, &marker);
         }},
        {"size", &FileApiFault::failSize, 1, LOGERR_READ_FAILED,
         [](const TestModule& m, PlatformFile f) {
             uint32_t count;
             return CountLogLines(m.Name(), f, &count);
         }},
        {"slot seek", &FileApiFault::failSeek, 1, LOGERR_READ_FAILED,
         [](const TestModule& m, PlatformFile f) { return SeekLogSlot(m.Name(), f, 1); }},
    };
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    TestModule module(folder_.File("f.log"));
    // Indexed by the error code: the two texts stand at 8 and 9, so the codes for write and read
    // failures must have these values. A new code in the table above needs its text at its own
    // index.
    const char* messages[] = {"", "", "", "", "", "", "", "", "Log file write error on ",
                              "Read error on log file "};
    size_t reports = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t code = OnFile(module, FreshHeader(), [&](PlatformFile file) {
            // Declared inside the operation, after OnFile has written and opened the file and gone
            // before it closes it, so only the call under test can fail.
            FileApiFault fault;
            (fault.*c.fault).store(c.which);
            return c.operation(module, file);
        });
        EXPECT_EQ(c.code, code);
        // Exactly one more string for each case: a failure must not be reported again by an outer
        // function.
        std::vector<std::string> strings = capture.WaitFor(++reports);
        ASSERT_EQ(reports, strings.size());
        char number[8];
        snprintf(number, sizeof number, "%05u", c.code);
        EXPECT_EQ(std::string("****LOG ERROR ") + number + " " + messages[c.code] +
                      module.Path() + ".\n",
                  strings.back());
    }
}

TEST_F(LogFile, NewFileHeaderFailureClosesAndFails) {
    TestModule module(folder_.File("nohdr.log"));
    FileApiFault fault;
    // The file does not exist yet, so opening creates it and then fails at its header. The caller
    // must get no handle, as it would have no reason to close one after an error.
    fault.failWrite = 1;
    PlatformFile file = PLATFORM_NO_FILE;
    EXPECT_EQ(LOGERR_WRITE_FAILED, OpenLogFile(module.Name(), 260, &file));
    EXPECT_EQ(PLATFORM_NO_FILE, file);
}

TEST_F(LogFile, SlotsUpToTheLastThatFitsIn32Bits) {
    TestModule module(folder_.File("s.log"));
    // A slot starts at 1000 + (slot - 1) * 200, so slot 21474831 starts at 4294967000 and ends
    // within 32 bits. Slot 21474832 would start at 4294967200, which still fits, but its end would
    // not, so it is refused. Slots count from 1, which makes 0 invalid.
    const struct {
        uint32_t slot;
        uint32_t code;
        uint32_t offset;
    } cases[] = {
        {1, 0, 1000},
        {2, 0, 1200},
        {21474831, 0, 4294967000u},
        {21474832, LOGERR_READ_FAILED, 0},
        {4294967295u, LOGERR_READ_FAILED, 0},
        {0, LOGERR_READ_FAILED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        // Records the seeks from before the file is opened, so the single one expected below also
        // says that opening an existing file does not seek.
        FileApiFault fault;
        EXPECT_EQ(c.code, OnFile(module, FreshHeader(), [&](PlatformFile file) {
                      return SeekLogSlot(module.Name(), file, c.slot);
                  }));
        std::vector<uint32_t> seeks = fault.Seeks();
        if (c.code == 0) {
            ASSERT_EQ(1u, seeks.size());
            EXPECT_EQ(c.offset, seeks[0]);
        } else {
            // A bad slot number is refused before the file position is touched.
            EXPECT_TRUE(seeks.empty());
        }
    }
}

TEST_F(LogFile, SizesThat32BitsCannotHold) {
    TestModule module(folder_.File("big.log"));
    // (4294967200 - 1000) / 200 = 21474831, the same last slot as in the test above. 4294967295 is
    // refused although 32 bits can hold it. In the last case the low 32 bits alone are 1200, which
    // would pass for a file of one line if the size were cut down.
    const struct {
        uint64_t size;
        uint32_t code;
        uint32_t lines;
    } cases[] = {
        {4294967200ull, 0, 21474831},
        {4294967294ull, 0, 21474831},
        {4294967295ull, LOGERR_READ_FAILED, 0},
        {4294967296ull + 1200, LOGERR_READ_FAILED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        uint32_t count = 0;
        EXPECT_EQ(c.code, OnFile(module, FreshHeader(), [&](PlatformFile file) {
                      FileApiFault fault;
                      // Pretends the size, so no file of 4 GB is needed.
                      fault.fakeSize = c.size;
                      return CountLogLines(module.Name(), file, &count);
                  }));
        EXPECT_EQ(c.lines, count);
    }
}

// Two writers create the same missing file at once: the second finds it
// there by the time of its create and uses it.
TEST_F(LogFile, CreateRaceUsesTheFileTheOtherWriterMade) {
    TestModule module(folder_.File("race.log"));
    std::string theirs = FreshHeader() + std::string(200, 'o');
    // Marker 3 sets their header apart from a fresh one, so writing a new header over it would
    // show in the comparison below.
    theirs.replace(212, 10, "         3");
    FileApiFault fault;
    fault.open = [&](const char* path, uint32_t mode, PlatformFile* file) {
        // Runs just before the real create, which then finds the file already there, as if the
        // other writer had been a moment faster.
        if (mode == PLATFORM_CREATE_NEW) WriteWholeFile(path, theirs);
        return FileApiFault::Default().open(path, mode, file);
    };
    EXPECT_EQ(0u, Open(module));
    EXPECT_EQ(theirs, ReadWholeFile(module.Path()));
}

// A writer that opened the new file before its creator wrote the header
// holds the lock: the creator leaves the header to it.
TEST_F(LogFile, NewFileHeaderIsNotWrittenPastAnotherWritersLock) {
    TestModule module(folder_.File("locked.log"));
    PlatformFile other = PLATFORM_NO_FILE;
    FileApiFault fault;
    fault.open = [&](const char* path, uint32_t mode, PlatformFile* file) {
        uint32_t result = FileApiFault::Default().open(path, mode, file);
        if (mode == PLATFORM_CREATE_NEW && result == PLATFORM_OPENED) {
            // The second handle is opened and the header's 1000 bytes are locked before
            // OpenLogFile learns that its create succeeded, so the lock is in place when it turns
            // to the header.
            FileApiFault::Default().open(path, PLATFORM_OPEN_EXISTING, &other);
            FileApiFault::Default().lock(other, 0, 1000);
        }
        return result;
    };
    EXPECT_EQ(0u, Open(module));
    // Success with an empty file: the creator neither waits for the lock holder nor writes past
    // it.
    EXPECT_EQ("", ReadWholeFile(module.Path()));
    PlatformFileUnlock(other, 0, 1000);
    PlatformFileClose(other);
}

}  // namespace
