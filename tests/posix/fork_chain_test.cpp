// Lines of processes forked down a line of forks, through the real shared
// library: each process forks while four of its threads write batches into
// the same log file, so that its child holds a copy of queues with a
// leader and waiting lines of threads the child does not have.
//
//   - A chain: child, grandchild and great-grandchild, each forked while
//     its parent's threads write, each writing from four threads of its own.
//     Every line succeeds, and none waits as if for a batch of an ancestor.
//   - A grandchild with the process id of its grandparent, which forked its
//     child and ended: arranged in a process id namespace of the test's own
//     (as root, or in a user namespace where the system allows one;
//     otherwise that case says so and is not run). The grandparent's
//     queues, still in the grandchild's memory, are not the grandchild's:
//     its line is written at once, and none of the grandparent's threads'
//     lines is written twice.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>

#include "forked_children.h"
#include "slotlog.h"

namespace {

const char kModule[] = "chain";
const int kThreads = 4;
const int kDepth = 3;
// Far longer than any line needs: a line that waited for its Timeout, as
// for a batch of an ancestor, is told from one that did not.
const int kTimeoutMs = 20000;
const double kLineSeconds = kTimeoutMs / 1000.0 / 2;

std::string g_folder;

bool StartModule(const std::string& log) {
    std::string ini = g_folder + "/chain.ini";
    if (!WriteFile(ini, "[LOGInitSettings]\nEnable=yes\nUseOutputDebug=no\nFile=" + log +
                            "\nTimeout=" + std::to_string(kTimeoutMs) + "\n")) {
        return false;
    }
    return fnLOGInit(kModule, 260, __FILE__, sizeof __FILE__, __LINE__, ini.c_str(), 1024) == 0;
}

// Threads that log numbered lines "<name> <thread> <n>" without pause
// (none: the calling thread logs a few itself).
struct Writers {
    std::string name;
    int count = 0;
    pthread_t threads[kThreads];
    std::atomic<bool> stop{false};
    std::atomic<int> failed{0};
    std::atomic<int> slow{0};  // lines that took more than kLineSeconds
    std::atomic<int> next{0};

    void Line(int thread, int n) {
        std::string text = name + " " + std::to_string(thread) + " " + std::to_string(n);
        double start = Now();
        if (fnLOGComment(kModule, 260, __FILE__, sizeof __FILE__, __LINE__, text.c_str(), 100) != 0) {
            ++failed;
        }
        if (Now() - start > kLineSeconds) ++slow;
    }
    static void* Run(void* argument) {
        Writers* writers = static_cast<Writers*>(argument);
        int thread = writers->next++;
        for (int n = 0; !writers->stop.load(); ++n) writers->Line(thread, n);
        return nullptr;
    }
    void Start(const std::string& writer, int threadCount) {
        name = writer;
        count = threadCount;
        for (int t = 0; t < count; ++t) pthread_create(&threads[t], nullptr, Run, this);
        if (count == 0) {
            for (int n = 0; n < 50; ++n) Line(kThreads, n);
        }
        usleep(20000);  // batches under way
    }
    // 0 when every line succeeded in time.
    int Stop() {
        stop.store(true);
        for (int t = 0; t < count; ++t) pthread_join(threads[t], nullptr);
        if (count == 0) {
            for (int n = 50; n < 100; ++n) Line(kThreads, n);
        }
        return failed.load() == 0 && slow.load() == 0 ? 0 : 1;
    }
};

// Threads of each forked generation: ThreadSanitizer cannot start threads
// in the child of a process that has them, so its build runs the children
// without (their own lines come from their one thread).
int g_childThreads = kThreads;

// ---------------------------------------------------------------------------
// A chain of forks.

// One process of the chain: its threads write while it forks the next.
int ChainLevel(int depth) {
    Writers writers;
    writers.Start("level" + std::to_string(depth), depth == 1 ? kThreads : g_childThreads);
    int below = 0;
    if (depth < kDepth) {
        pid_t child = fork();
        if (child == 0) _exit(ChainLevel(depth + 1));
        below = child < 0 ? 1 : WaitWithin(child, 120);
    }
    int own = writers.Stop();
    if (own != 0) {
        printf("fork chain: level %d: %d failed lines, %d slow\n", depth, writers.failed.load(),
               writers.slow.load());
    }
    if (below != 0) return below == -1 ? 3 : below;
    return own != 0 ? 2 : 0;
}

bool ForkChain() {
    const std::string log = g_folder + "/chain.log";
    fflush(stdout);
    pid_t top = fork();
    if (top == 0) _exit(StartModule(log) ? ChainLevel(1) : 4);
    int code = WaitWithin(top, 240);
    printf("fork chain of %d generations beside %d threads each: %s (%d)\n", kDepth,
           g_childThreads, code == 0 ? "every line written in time" : code == 3 ? "hung" : "lines failed",
           code);
    return code == 0;
}

// ---------------------------------------------------------------------------
// A grandchild with its grandparent's process id.

enum : int { NOT_ARRANGED = 77 };

// The grandchild C, with the id its grandparent A had.
int Grandchild(pid_t grandparent, const std::string& result) {
    if (getpid() != grandparent) return NOT_ARRANGED;
    double start = Now();
    uint32_t code = fnLOGComment(kModule, 260, __FILE__, sizeof __FILE__, __LINE__,
                                 "the grandchild's line", 100);
    double took = Now() - start;
    return WriteFile(result, std::to_string(code) + " " + std::to_string(took) + "\n") ? 0 : 2;
}

// The child B: it does not log, so its memory keeps what A's threads left.
// Once A is gone, it forks C with A's id.
int Child(pid_t parent, const std::string& result) {
    double deadline = Now() + 20;
    while (kill(parent, 0) == 0 || errno != ESRCH) {
        if (Now() > deadline) return 3;
        usleep(1000);
    }
    int last = open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
    std::string before = std::to_string(parent - 1);
    if (last < 0 || write(last, before.c_str(), before.size()) != static_cast<ssize_t>(before.size())) {
        return NOT_ARRANGED;
    }
    close(last);
    pid_t grandchild = fork();
    if (grandchild == 0) _exit(Grandchild(parent, result));
    return grandchild < 0 ? 3 : WaitWithin(grandchild, 60);
}

// The grandparent A: its threads write while it forks B; then it ends.
int Grandparent(const std::string& log, const std::string& result) {
    if (!StartModule(log)) return 4;
    Writers writers;
    writers.Start("grandparent", kThreads);
    pid_t self = getpid();
    pid_t child = fork();
    if (child == 0) _exit(Child(self, result));
    return writers.Stop();
}

// The namespace's first process: starts A and reaps every process that
// ends in the namespace (B and C too, once their parents are gone). Its
// exit code: B's.
int NamespaceInit(const std::string& log, const std::string& result) {
    pid_t grandparent = fork();
    if (grandparent == 0) _exit(Grandparent(log, result));
    int code = 0;
    for (;;) {
        int status = 0;
        pid_t ended = wait(&status);
        if (ended < 0) break;
        int exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (ended != grandparent) code = exit;
        else if (exit != 0) code = 10 + exit;
    }
    return code;
}

bool MapToRoot(const char* file, unsigned id) {
    char map[64];
    snprintf(map, sizeof map, "0 %u 1\n", id);
    return WriteFile(std::string("/proc/self/") + file, map);
}

// A process id namespace of its own for this process's children: as root,
// or else in a user namespace of its own where the system allows it.
bool OwnPidNamespace() {
    if (unshare(CLONE_NEWPID) == 0) return true;
    unsigned user = static_cast<unsigned>(geteuid()), group = static_cast<unsigned>(getegid());
    return unshare(CLONE_NEWUSER) == 0 && WriteFile("/proc/self/setgroups", "deny\n") &&
           MapToRoot("uid_map", user) && MapToRoot("gid_map", group) &&
           unshare(CLONE_NEWPID) == 0;
}

// 1 when it passed, 0 when it failed, -1 when it could not be arranged.
int PidOfTheGrandparent(int round) {
    const std::string log = g_folder + "/reused" + std::to_string(round) + ".log";
    const std::string result = log + ".result";
    fflush(stdout);
    pid_t runner = fork();
    if (runner == 0) {
        if (!OwnPidNamespace()) _exit(NOT_ARRANGED);
        pid_t init = fork();
        if (init == 0) _exit(NamespaceInit(log, result));
        _exit(init < 0 ? 3 : WaitWithin(init, 120));
    }
    int code = WaitWithin(runner, 150);
    if (code == NOT_ARRANGED) return -1;
    std::string said = ReadFile(result);
    unsigned written = ~0u;
    double took = 1e9;
    if (sscanf(said.c_str(), "%u %lf", &written, &took) != 2 || code != 0) {
        printf("a grandchild with its grandparent's id: round %d ended with %d\n", round, code);
        return 0;
    }
    // Each of the grandparent's lines at most once.
    std::string content = ReadFile(log);
    std::map<std::string, int> seen;
    int twice = 0;
    for (size_t at = 1000; at + 200 <= content.size(); at += 200) {
        std::string text = content.substr(at + 84, 114);
        if (text.find("grandparent ") != std::string::npos && ++seen[text] == 2) ++twice;
    }
    printf("a grandchild with its grandparent's id: round %d: its line gave %u after %.3f s; "
           "%d of the grandparent's lines written twice\n",
           round, written, took, twice);
    return written == 0 && took < kLineSeconds && twice == 0 ? 1 : 0;
}

bool GrandchildWithTheGrandparentsId() {
    bool passed = true;
    for (int round = 0; round < 3; ++round) {
        int outcome = PidOfTheGrandparent(round);
        if (outcome < 0) {
            printf("a grandchild with its grandparent's id: not run (no process id namespace of "
                   "our own here)\n");
            return true;
        }
        passed = passed && outcome == 1;
    }
    return passed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_childThreads = atoi(argv[1]);
    char pattern[] = "/tmp/slotlog-forkchain-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 2;
    g_folder = pattern;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    bool chain = ForkChain();
    bool reused = GrandchildWithTheGrandparentsId();
    std::string command = "rm -rf '" + g_folder + "'";
    if (system(command.c_str()) != 0) return 2;
    return chain && reused ? 0 : 1;
}
