// A fork while a thread of the parent holds the sync turn of a log file
// (its sync of the file under way, held here until the test lets it go):
// writers of the file share their syncs through a block of shared memory,
// which the child shares with its parent. The child's own lines do not
// wait for the turn of a thread the child does not have beyond what any
// writer waits for another's sync; and a child forked by a signal handler
// on the holder itself gets that call back failed (its sync was the
// parent's, whose end the child cannot vouch for), while the turn stays
// the parent's.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "file_api_fault.h"
#include "forked_children.h"
#include "log_test_module.h"
#include "platform/platform.h"
#include "slotlog.h"
#include "support/test_environment.h"

namespace {

const uint32_t kTimeoutMs = 20000;

// The sync of one thread's next line, held until let go; in a child forked
// meanwhile it fails, as a sync through the parent's descriptor would.
struct HeldSync {
    const pid_t parent = getpid();
    std::atomic<pid_t> holder{0};  // the thread whose sync is held
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};

    int Sync(PlatformFile file) {
        if (gettid() != holder.load()) return FileApiFault::Default().sync(file);
        holding.store(true);
        while (!release.load() && getpid() == parent) usleep(1000);
        if (getpid() != parent) return 0;
        return FileApiFault::Default().sync(file);
    }
    void WaitUntilHolding() {
        for (int waited = 0; !holding.load() && waited < 30000; ++waited) usleep(1000);
        ASSERT_TRUE(holding.load());
    }
};

std::atomic<pid_t> g_child{0};
volatile sig_atomic_t g_inChild = 0;

void ForkFromHandler(int) {
    pid_t pid = fork();
    if (pid == 0) g_inChild = 1;
    if (pid > 0) g_child.store(pid);
}

// The child's own line: 0 when written.
int ChildLine(const TestModule& module) {
    uint32_t result = module.Write("the child's line");
    return result == 0 ? 0 : 10 + static_cast<int>(result);
}

class ForkSync : public ::testing::Test {
protected:
    TempFolder folder;
    ModuleOptions Options() {
        ModuleOptions options;
        options.timeout = kTimeoutMs;
        return options;
    }
};

// fork() from another thread while the holder's sync is under way.
TEST_F(ForkSync, AChildDoesNotWaitForTheTurnOfAThreadItHasNot) {
    TestModule module(folder.File("held.log"), Options());
    ASSERT_EQ(0u, module.Write("before"));  // the file and its block are there
    FileApiFault fault;
    HeldSync held;
    fault.sync = [&](PlatformFile file) { return held.Sync(file); };
    std::atomic<uint32_t> holderResult{~0u};
    std::thread holder([&] {
        held.holder.store(gettid());
        holderResult.store(module.Write("the holder's line"));
    });
    held.WaitUntilHolding();
    pid_t child = fork();
    if (child == 0) _exit(ChildLine(module));
    // Let go only once the child has ended: a child waiting for the turn
    // would wait until it is killed.
    EXPECT_EQ(0, WaitWithin(child, 60));
    held.release.store(true);
    holder.join();
    EXPECT_EQ(0u, holderResult.load());
    std::string content = ReadWholeFile(module.Path());
    EXPECT_NE(std::string::npos, content.find("the child's line"));
    EXPECT_NE(std::string::npos, content.find("the holder's line"));
}

// A signal handler on the holder forks in the middle of its sync.
TEST_F(ForkSync, AHolderForkedInItsSyncGetsItsCallBackFailedInTheChild) {
    TestModule module(folder.File("held.log"), Options());
    ASSERT_EQ(0u, module.Write("before"));
    FileApiFault fault;
    HeldSync held;
    fault.sync = [&](PlatformFile file) { return held.Sync(file); };
    struct sigaction action = {};
    struct sigaction former = {};
    action.sa_handler = ForkFromHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, &former);
    std::atomic<uint32_t> holderResult{~0u};
    std::thread holder([&] {
        held.holder.store(gettid());
        uint32_t result = module.Write("the holder's line");
        if (g_inChild) {
            // The child: the call it interrupted, then a line of its own.
            _exit(result == LOGERR_WRITE_FAILED ? ChildLine(module) : 50 + static_cast<int>(result));
        }
        holderResult.store(result);
    });
    held.WaitUntilHolding();
    pthread_kill(holder.native_handle(), SIGUSR1);
    for (int waited = 0; g_child.load() == 0 && waited < 30000; ++waited) usleep(1000);
    ASSERT_NE(0, g_child.load());
    EXPECT_EQ(0, WaitWithin(g_child.load(), 60));
    held.release.store(true);
    holder.join();
    sigaction(SIGUSR1, &former, nullptr);
    EXPECT_EQ(0u, holderResult.load());
    std::string content = ReadWholeFile(module.Path());
    EXPECT_NE(std::string::npos, content.find("the child's line"));
}

}  // namespace
