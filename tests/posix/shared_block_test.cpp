// The shared memory blocks through which the writers of a log file share
// their syncs (/dev/shm/slotlog-<uid>-<device>-<inode>, one for each file a
// user's processes write): the blocks of files that are gone are swept by
// later processes of the user, those of files that are there stay, and a
// block that another user owns or that others may write is neither used
// nor removed.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/test_environment.h"

namespace fs = std::filesystem;

namespace {

// The block of the file at `log`, from the file's identity.
std::string BlockOf(const std::string& log) {
    struct stat status;
    if (stat(log.c_str(), &status) != 0) return "";
    char name[128];
    snprintf(name, sizeof name, "/dev/shm/slotlog-%u-%llx-%llx", static_cast<unsigned>(geteuid()),
             static_cast<unsigned long long>(status.st_dev),
             static_cast<unsigned long long>(status.st_ino));
    return name;
}

// The object at `block` (its inode), 0 when there is none: a block removed
// and made again is another object.
ino_t ObjectAt(const std::string& block) {
    struct stat status;
    return lstat(block.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Whether the block remembers `log` as its file. One made for a file that
// had the same inode number before, in another mount namespace (a
// container's, say), remembers that file and stays until it is a day
// unused: nothing here can judge a path seen from there.
bool NamesFile(const std::string& block, const std::string& log) {
    return ReadWholeFile(block).find(log + '\0') != std::string::npos;
}

// POSIX shared memory objects are files of /dev/shm on Linux.
bool SharedMemoryThere() { return fs::is_directory("/dev/shm"); }

int RunHelper(const std::vector<std::string>& arguments) {
    ChildProcess child;
    if (!child.Start(HelperProgramPath("shared_block_helper"), arguments)) return -1;
    return child.Wait();
}

// Starts processes of the user, one after the other, each starting a module
// (so each sweeps once, a bounded part of the user's blocks), until
// `done()` or 300 have run. How many ran.
int StartProcessesUntil(const std::string& folder, const std::function<bool()>& done) {
    int started = 0;
    while (!done() && started < 300) {
        EXPECT_EQ(0, RunHelper({"start", folder}));
        ++started;
    }
    return started;
}

// Whether the block `object` that served `log` was swept: nothing is at
// its name, or a block made since for another file. Other tests' files get
// the inode numbers that this test's removed files gave back at once, and
// their writers make their blocks under those names.
bool Swept(const std::string& block, ino_t object, const std::string& log) {
    ino_t now = ObjectAt(block);
    return now == 0 || (now != object && !NamesFile(block, log));
}

// A writer that logs into `log` until it is stopped.
struct Keeper {
    std::string log, ready, stop;
    ChildProcess process;
    Keeper(const TempFolder& folder, const std::string& name)
        : log(folder.File(name)), ready(log + ".ready"), stop(log + ".stop") {
        EXPECT_TRUE(process.Start(HelperProgramPath("shared_block_helper"),
                                  {"keep", log, ready, stop}));
        for (int waited = 0; !FileExists(ready) && waited < 30000; waited += 10) usleep(10000);
        EXPECT_TRUE(FileExists(ready));
    }
    int Stop() {
        WriteWholeFile(stop, "");
        return process.Wait();
    }
};

std::string LogFile(const std::string& folder, int number) {
    return folder + "/f" + std::to_string(number) + ".log";
}

// A writer logs into more files than a process keeps blocks for at once,
// then the files meet their fates while two more writers go on logging;
// later processes sweep. The blocks of every file that is gone, or that is
// another file now, go; those of files that are still there stay as they
// were, also for a file rotated under a running writer, whose lines all
// succeed. Once the test's folder is gone, its blocks are swept too.
TEST(SharedBlocks, BlocksOfFilesThatAreGoneAreSwept) {
    if (!SharedMemoryThere()) GTEST_SKIP() << "no /dev/shm here";
    TempFolder folder;
    const std::string sub = folder.File("sub");
    fs::create_directory(sub);
    ASSERT_EQ(0, RunHelper({"write", folder.Path(), "0", "24", "3"}));
    ASSERT_EQ(0, RunHelper({"write", sub, "24", "2", "3"}));
    Keeper steady(folder, "steady.log");
    Keeper rotated(folder, "rotated.log");

    enum Fate { REMOVED, RENAMED, REPLACED, THERE, FOLDER_REMOVED };
    struct Case {
        int first, last;
        Fate fate;
    };
    const Case cases[] = {{0, 5, REMOVED}, {6, 11, RENAMED}, {12, 17, REPLACED},
                          {18, 23, THERE}, {24, 25, FOLDER_REMOVED}};
    std::vector<std::string> gone, kept;
    std::map<std::string, ino_t> objects;
    std::map<std::string, std::string> logs;
    auto track = [&](const std::string& block, const std::string& log, bool isGone) {
        if (!NamesFile(block, log)) {
            std::cout << block << " was made for an earlier file of its inode number, seen "
                      << "from elsewhere: left out\n";
            return;
        }
        logs[block] = log;
        (isGone ? gone : kept).push_back(block);
    };
    auto allSwept = [&](const std::vector<std::string>& blocks) {
        for (const std::string& block : blocks) {
            if (!Swept(block, objects[block], logs[block])) return false;
        }
        return true;
    };
    for (const Case& c : cases) {
        for (int f = c.first; f <= c.last; ++f) {
            std::string log = LogFile(c.fate == FOLDER_REMOVED ? sub : folder.Path(), f);
            std::string block = BlockOf(log);
            objects[block] = ObjectAt(block);
            EXPECT_NE(0u, objects[block]) << "no block for " << log;
            track(block, log, c.fate != THERE);
            if (c.fate == REMOVED) fs::remove(log);
            if (c.fate == RENAMED || c.fate == REPLACED) fs::rename(log, log + ".old");
            if (c.fate == REPLACED) WriteWholeFile(log, "");
        }
    }
    fs::remove_all(sub);
    for (const std::string& log : {steady.log, rotated.log}) {
        std::string block = BlockOf(log);
        objects[block] = ObjectAt(block);
        EXPECT_NE(0u, objects[block]) << "no block for " << log;
        track(block, log, log != steady.log);
    }
    // The writer goes on into a new file of that name, with a block of its own.
    fs::rename(rotated.log, rotated.log + ".1");
    for (int waited = 0; ObjectAt(BlockOf(rotated.log)) == 0 && waited < 30000; waited += 10) {
        usleep(10000);
    }
    const std::string rotatedAnew = BlockOf(rotated.log);
    ASSERT_NE("", rotatedAnew);
    objects[rotatedAnew] = ObjectAt(rotatedAnew);
    track(rotatedAnew, rotated.log, false);

    int started = StartProcessesUntil(folder.Path(), [&] { return allSwept(gone); });
    std::cout << started << " processes started until the blocks of the files gone were swept\n";
    for (const std::string& block : gone) {
        EXPECT_TRUE(Swept(block, objects[block], logs[block])) << block;
    }
    // As many again: what stays, stays.
    for (int more = 0; more < started; ++more) RunHelper({"start", folder.Path()});
    for (const std::string& block : kept) {
        EXPECT_NE(0u, objects[block]) << block;
        EXPECT_EQ(objects[block], ObjectAt(block)) << block << " was removed";
    }
    EXPECT_EQ(0, steady.Stop());
    EXPECT_EQ(0, rotated.Stop());

    // The test's own files go, and with them the last of its blocks.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path())) {
        if (entry.path().extension() == ".log") fs::remove(entry.path());
    }
    StartProcessesUntil(folder.Path(), [&] { return allSwept(kept); });
    for (const std::string& block : kept) {
        EXPECT_TRUE(Swept(block, objects[block], logs[block])) << block;
    }
}

// A new file may get the inode number of a file that is gone, and with it
// the name of that file's block, which still names the file that is gone
// (put here by hand: the first file's block copied under the second's
// name, then the first file removed). The new file's first writer makes
// the block afresh, so that no sweep takes it for a block of a file gone.
TEST(SharedBlocks, ABlockOfAFileGoneIsMadeAfreshForTheFileWithItsNumber) {
    if (!SharedMemoryThere()) GTEST_SKIP() << "no /dev/shm here";
    TempFolder folder;
    ASSERT_EQ(0, RunHelper({"write", folder.Path(), "0", "2", "1"}));
    const std::string gone = BlockOf(LogFile(folder.Path(), 0));
    const std::string reused = BlockOf(LogFile(folder.Path(), 1));
    const ino_t goneObject = ObjectAt(gone);
    ASSERT_NE(0u, goneObject);
    ASSERT_NE(0u, ObjectAt(reused));
    WriteWholeFile(reused, ReadWholeFile(gone));
    fs::remove(LogFile(folder.Path(), 0));
    const ino_t planted = ObjectAt(reused);

    ASSERT_EQ(0, RunHelper({"write", folder.Path(), "1", "1", "3"}));
    const ino_t afresh = ObjectAt(reused);
    EXPECT_NE(0u, afresh);
    EXPECT_NE(planted, afresh) << "the block that names a file gone was used as it was";
    const std::string goneLog = LogFile(folder.Path(), 0), reusedLog = LogFile(folder.Path(), 1);
    int started = StartProcessesUntil(folder.Path(),
                                      [&] { return Swept(gone, goneObject, goneLog); });
    for (int more = 0; more < started; ++more) RunHelper({"start", folder.Path()});
    EXPECT_EQ(afresh, ObjectAt(reused)) << "the new file's block was swept";

    fs::remove(reusedLog);
    StartProcessesUntil(folder.Path(), [&] { return Swept(reused, afresh, reusedLog); });
    EXPECT_TRUE(Swept(reused, afresh, reusedLog));
}

// Blocks made by writers and then given to another user or opened to
// others' writes (as another user could leave them): a writer does not use
// them (their bytes stay as they were) and no sweep removes them, even once
// their files are gone; a block left as it was goes.
TEST(SharedBlocks, BlocksOfOthersAreNeitherUsedNorRemoved) {
    if (!SharedMemoryThere()) GTEST_SKIP() << "no /dev/shm here";
    struct Case {
        const char* what;
        mode_t mode;
        bool otherUser;
    };
    std::vector<Case> cases = {{"as writers leave it", 0600, false},
                               {"group may write", 0620, false},
                               {"others may write", 0606, false},
                               {"others may read and write", 0666, false}};
    TempFolder folder;
    // Only where root may give a file away (not in a user namespace that
    // maps no other user).
    const std::string probe = folder.File("chown-probe");
    WriteWholeFile(probe, "");
    if (geteuid() == 0 && chown(probe.c_str(), 65534, 65534) == 0) {
        cases.push_back({"owned by another user", 0600, true});
    } else {
        std::cout << "a block of another user's: not tried (no other user to give it to)\n";
    }
    const int files = static_cast<int>(cases.size());
    ASSERT_EQ(0, RunHelper({"write", folder.Path(), "0", std::to_string(files), "1"}));
    std::vector<std::string> blocks, contents;
    for (int f = 0; f < files; ++f) {
        std::string block = BlockOf(LogFile(folder.Path(), f));
        ASSERT_NE(0u, ObjectAt(block)) << cases[f].what;
        ASSERT_EQ(0, chmod(block.c_str(), cases[f].mode));
        if (cases[f].otherUser) {
            ASSERT_EQ(0, chown(block.c_str(), 65534, 65534));
        }
        blocks.push_back(block);
        contents.push_back(ReadWholeFile(block));
    }
    ASSERT_EQ(0, RunHelper({"write", folder.Path(), "0", std::to_string(files), "3"}));
    for (int f = 1; f < files; ++f) {
        EXPECT_EQ(contents[f], ReadWholeFile(blocks[f])) << cases[f].what << ": used";
    }
    EXPECT_NE(contents[0], ReadWholeFile(blocks[0])) << "the writer's own block was not used";

    for (int f = 0; f < files; ++f) fs::remove(LogFile(folder.Path(), f));
    int started = StartProcessesUntil(folder.Path(), [&] { return ObjectAt(blocks[0]) == 0; });
    EXPECT_EQ(0u, ObjectAt(blocks[0])) << "not swept after " << started << " processes";
    for (int more = 0; more < started; ++more) RunHelper({"start", folder.Path()});
    for (int f = 1; f < files; ++f) {
        EXPECT_NE(0u, ObjectAt(blocks[f])) << cases[f].what << ": removed";
        unlink(blocks[f].c_str());
    }
}

}  // namespace
