// Where the Linux debugger output channel lives, and that sender and monitor
// meet there.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/posix/debug_channel.h"
#include "support/debug_capture.h"
#include "support/test_environment.h"

namespace {

std::string FolderFor(const char* variable, const std::string& root, const char* home = nullptr) {
    char folder[256];
    EXPECT_EQ(1, DebugChannelFolderFor(variable, root.c_str(), home, getuid(), folder,
                                       sizeof folder));
    return folder;
}

TEST(DebugChannel, FolderRule) {
    TempFolder temp;
    const std::string uid = std::to_string(getuid());
    const std::string privateRuntime = temp.File("xdg");
    const std::string openRuntime = temp.File("open");
    const std::string linkToPrivate = temp.File("link");
    const std::string runRoot = temp.File("run-user");
    const std::string emptyRoot = temp.File("no-run-user");
    ASSERT_EQ(0, mkdir(privateRuntime.c_str(), 0700));
    ASSERT_EQ(0, mkdir(openRuntime.c_str(), 0755));
    ASSERT_EQ(0, chmod(openRuntime.c_str(), 0755));
    ASSERT_EQ(0, symlink(privateRuntime.c_str(), linkToPrivate.c_str()));
    ASSERT_EQ(0, mkdir(runRoot.c_str(), 0755));
    ASSERT_EQ(0, mkdir((runRoot + "/" + uid).c_str(), 0700));
    const std::string tmpFolder = "/tmp/slotlog-" + uid;
    const std::string missingFolder = privateRuntime + "/gone";

    const struct {
        const char* name;
        const char* variable;
        std::string root;
        std::string expected;
    } cases[] = {
        {"private runtime variable", privateRuntime.c_str(), runRoot, privateRuntime + "/slotlog"},
        {"variable open to others", openRuntime.c_str(), runRoot, runRoot + "/" + uid + "/slotlog"},
        {"variable is a link", linkToPrivate.c_str(), runRoot, runRoot + "/" + uid + "/slotlog"},
        {"relative variable", "xdg", runRoot, runRoot + "/" + uid + "/slotlog"},
        {"no variable: the login runtime folder", nullptr, runRoot,
         runRoot + "/" + uid + "/slotlog"},
        {"empty variable, no runtime folder", "", emptyRoot, tmpFolder},
        {"no variable, no runtime folder", nullptr, emptyRoot, tmpFolder},
        {"missing variable folder", missingFolder.c_str(), emptyRoot, tmpFolder},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, FolderFor(c.variable, c.root)) << c.name;
    }
}

// Without a runtime folder, a home that only the user can write comes
// before /tmp, which another user can take first.
TEST(DebugChannel, HomeBeforeTmp) {
    TempFolder temp;
    const std::string uid = std::to_string(getuid());
    const std::string tmpFolder = "/tmp/slotlog-" + uid;
    const std::string noRunUser = temp.File("no-run-user");
    const std::string privateRuntime = temp.File("xdg");
    ASSERT_EQ(0, mkdir(privateRuntime.c_str(), 0700));
    struct Home {
        const char* name;
        mode_t mode;      // 0: not made
        mode_t cache;     // 0: no .cache
        bool ownedByUser;
    };
    auto make = [&](const Home& h) {
        std::string path = temp.File(h.name);
        if (h.mode != 0) {
            EXPECT_EQ(0, mkdir(path.c_str(), 0700));
            if (h.cache != 0) {
                EXPECT_EQ(0, mkdir((path + "/.cache").c_str(), 0700));
                EXPECT_EQ(0, chmod((path + "/.cache").c_str(), h.cache));
                if (!h.ownedByUser) {
                    EXPECT_EQ(0, chown((path + "/.cache").c_str(), 12345, 12345));
                }
            }
            EXPECT_EQ(0, chmod(path.c_str(), h.mode));
        }
        return path;
    };
    const std::string home = make({"home", 0755, 0, true});
    const std::string withCache = make({"cached", 0700, 0755, true});
    const std::string openHome = make({"open-home", 0777, 0, true});
    const std::string openCache = make({"open-cache", 0755, 0777, true});
    const std::string missingHome = make({"missing", 0, 0, true});
    // A home whose socket path would not fit a socket address (108 bytes).
    std::string longHome = temp.File(std::string(100, 'h'));
    ASSERT_EQ(0, mkdir(longHome.c_str(), 0700));

    const struct {
        const char* name;
        const char* variable;
        std::string home;
        bool homeSet;
        std::string expected;
    } cases[] = {
        {"home without .cache", nullptr, home, true, home + "/.cache/slotlog"},
        {"home with its .cache", nullptr, withCache, true, withCache + "/.cache/slotlog"},
        {"runtime folder first", privateRuntime.c_str(), home, true, privateRuntime + "/slotlog"},
        {"home others can write", nullptr, openHome, true, tmpFolder},
        {".cache others can write", nullptr, openCache, true, tmpFolder},
        {"home missing", nullptr, missingHome, true, tmpFolder},
        {"home too long for a socket", nullptr, longHome, true, tmpFolder},
        {"home relative", nullptr, "home", true, tmpFolder},
        {"no home", nullptr, "", false, tmpFolder},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, FolderFor(c.variable, noRunUser, c.homeSet ? c.home.c_str() : nullptr))
            << c.name;
    }
    // Root may give a .cache to another user (not in a user namespace that
    // maps no other user): one of another user's is refused too.
    const std::string probe = temp.File("chown-probe");
    ASSERT_EQ(0, mkdir(probe.c_str(), 0700));
    if (getuid() == 0 && chown(probe.c_str(), 12345, 12345) == 0) {
        const std::string foreignCache = make({"foreign-cache", 0755, 0755, false});
        EXPECT_EQ(tmpFolder, FolderFor(nullptr, noRunUser, foreignCache.c_str())) << "foreign .cache";
    }
}

// The sender and a monitor find one socket inside the runtime folder that
// the test run set, and nothing is left behind in /tmp for it.
TEST(DebugChannel, SenderMeetsMonitorInTheRuntimeFolder) {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(nullptr, runtime) << "the test run sets XDG_RUNTIME_DIR";
    char socketPath[256];
    ASSERT_EQ(1, DebugChannelSocketPath(socketPath, sizeof socketPath));
    EXPECT_EQ(std::string(runtime) + "/slotlog/debug.sock", socketPath);

    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    struct stat status;
    ASSERT_EQ(0, lstat(socketPath, &status));
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    PlatformDebugOutput("through the runtime folder\n");
    auto strings = capture.WaitFor(1);
    ASSERT_EQ(1u, strings.size());
    EXPECT_EQ("through the runtime folder\n", strings[0]);
}

}  // namespace
