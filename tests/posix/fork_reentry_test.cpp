// fork() at the moments a thread of the child cannot finish what it
// began, through the real shared library:
//
//   - another thread is in the middle of fnLOGInit, held at the first line
//     of its settings report by a header lock that a second process holds:
//     the child must find the module off and start it itself, with the
//     settings of its INI file;
//   - a signal handler forks while its own thread is inside the library
//     (opening or closing a log file, converting the time): the fork must
//     not wait for its own thread, and the child's copy of that thread must
//     finish its line;
//   - the same beside three more threads that log without pause, so that
//     the interrupted line is often queued behind another thread's batch or
//     taken into one, or leads a batch of the others' lines: the child's
//     copy of the line must not wait for a batch of the parent's (it fails
//     at once, or the child writes it), nor for the parent's threads at the
//     lock or the sync.
//
// Each case runs in a process of its own that is killed and counted as hung
// when it outlives its deadline.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "forked_children.h"
#include "slotlog.h"

namespace {

const char kHalfway[] = "halfway";
const char kReentry[] = "reentry";

std::string g_folder;

bool WriteIni(const std::string& path, const std::string& lines) {
    FILE* out = fopen(path.c_str(), "w");
    if (out == nullptr) return false;
    fprintf(out, "[LOGInitSettings]\n%sUseOutputDebug=no\n", lines.c_str());
    return fclose(out) == 0;
}

// ---------------------------------------------------------------------------
// A fork while another thread starts a module.

struct Start {
    std::string ini;
    std::atomic<uint32_t> result{~0u};
};

void* StartModule(void* argument) {
    Start* start = static_cast<Start*>(argument);
    start->result.store(fnLOGInit(kHalfway, 260, __FILE__, sizeof __FILE__, __LINE__,
                                  start->ini.c_str(), 1024));
    return nullptr;
}

// Holds the header lock of `log` (as another writer would) from when it
// writes to `locked` until `release` gives it a byte or ends.
pid_t HoldHeaderLock(const std::string& log, int locked, int release) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    int fd = open(log.c_str(), O_RDWR);
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1000;
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &range) != 0) _exit(1);
    char byte = 'L';
    if (write(locked, &byte, 1) != 1) _exit(1);
    while (read(release, &byte, 1) < 0) {
    }
    _exit(0);
}

// The child of a fork taken while the module's start waits: 0 when the
// module was off, its own start succeeded and its lines obey the INI file.
int HalfwayChild(const std::string& ini) {
    if (fnLOGEnabled(kHalfway) != 0) return 10;  // running without its settings
    uint32_t started = fnLOGInit(kHalfway, 260, __FILE__, sizeof __FILE__, __LINE__, ini.c_str(),
                                 1024);
    if (started != 0) return 11;
    if (fnLOGEnabled(kHalfway) != 1) return 12;
    if (fnLOGComment(kHalfway, 260, __FILE__, sizeof __FILE__, __LINE__, "child comment", 100) !=
            0 ||
        fnLOGFunction(kHalfway, 260, __FILE__, sizeof __FILE__, __LINE__, "keep_child", 100) !=
            0 ||
        fnLOGFunction(kHalfway, 260, __FILE__, sizeof __FILE__, __LINE__, "drop_child", 100) !=
            0) {
        return 13;
    }
    return 0;
}

bool ForkDuringStart() {
    const std::string log = g_folder + "/halfway.log";
    const std::string ini = g_folder + "/halfway.ini";
    const std::string seedIni = g_folder + "/seed.ini";
    // The log file and its header exist before the start, so that another
    // process can hold the header lock.
    if (!WriteIni(seedIni, "Enable=yes\nFile=" + log + "\n") ||
        !WriteIni(ini, "Enable=yes\nFile=" + log +
                           "\nTimeout=60000\nLogComments=no\nFilterFunctions=keep_*\n") ||
        fnLOGInit("seed", 260, __FILE__, sizeof __FILE__, __LINE__, seedIni.c_str(), 1024) != 0) {
        printf("fork during a start: setup failed\n");
        return false;
    }
    int locked[2];
    int release[2];
    if (pipe(locked) != 0 || pipe(release) != 0) return false;
    pid_t holder = HoldHeaderLock(log, locked[1], release[0]);
    char byte;
    if (holder < 0 || read(locked[0], &byte, 1) != 1) {
        printf("fork during a start: the header lock was not taken\n");
        return false;
    }

    Start start;
    start.ini = ini;
    pthread_t thread;
    pthread_create(&thread, nullptr, StartModule, &start);
    // Switched on, the start goes to its first line and waits there for the
    // header lock: nothing of the report is written, no switch is read yet.
    double deadline = Now() + 30;
    while (fnLOGEnabled(kHalfway) != 1 && Now() < deadline) usleep(1000);
    pid_t child = fork();
    if (child == 0) _exit(HalfwayChild(ini));
    char go = 'G';
    if (write(release[1], &go, 1) != 1) return false;  // lets the header go
    pthread_join(thread, nullptr);
    int code = WaitWithin(child, 60);
    WaitWithin(holder, 10);
    std::string content = ReadFile(log);
    bool keptFilter = content.find("keep_child") != std::string::npos &&
                      content.find("drop_child") == std::string::npos &&
                      content.find("child comment") == std::string::npos;
    printf("fork during a start: parent's start %u, child's exit code %d (0: off, then started "
           "with its INI), the child's lines %s the INI\n",
           start.result.load(), code, keptFilter ? "obey" : "do not obey");
    return start.result.load() == 0 && code == 0 && keptFilter;
}

// ---------------------------------------------------------------------------
// A fork from a signal handler on the thread that is inside the library.

const int kSignals = 300;
pid_t g_children[kSignals];
std::atomic<int> g_forked{0};
volatile sig_atomic_t g_inChild = 0;
double g_forkedAt = 0;  // in a child: when its parent forked it

void ForkFromHandler(int) {
    int saved = errno;
    pid_t pid = fork();
    if (pid == 0) {
        g_inChild = 1;
        g_forkedAt = Now();
    } else if (pid > 0) {
        // Handlers on two threads may run at once: each takes a slot of its own.
        int at = g_forked.fetch_add(1);
        if (at < kSignals) g_children[at] = pid;
    }
    errno = saved;
}

struct Interrupter {
    pthread_t target;
    std::atomic<bool> stop{false};
};

void* Interrupt(void* argument) {
    Interrupter* interrupter = static_cast<Interrupter*>(argument);
    for (int sent = 0; sent < kSignals && !interrupter->stop.load(); ++sent) {
        pthread_kill(interrupter->target, SIGUSR1);
        usleep(500 + rand() % 1500);
    }
    interrupter->stop.store(true);
    return nullptr;
}

// The process of this case: lines, with signals whose handler forks. A child
// returns from the handler into the line it interrupted, writes three more,
// which must succeed, and ends. Exit code 0 when every line of the
// parent succeeded and every child ended with 0.
int SignalForkProcess(const std::string& ini) {
    if (fnLOGInit(kReentry, 260, __FILE__, sizeof __FILE__, __LINE__, ini.c_str(), 1024) != 0) {
        return 20;
    }
    OnSignal(SIGUSR1, ForkFromHandler);
    Interrupter interrupter;
    interrupter.target = pthread_self();
    // Detached: a child forked by a signal that arrived after the thread had
    // ended would otherwise inherit a thread nobody joined, which
    // ThreadSanitizer reports when the child exits.
    pthread_t thread;
    pthread_create(&thread, nullptr, Interrupt, &interrupter);
    pthread_detach(thread);
    int failed = 0;
    while (!interrupter.stop.load()) {
        uint32_t result =
            fnLOGComment(kReentry, 260, __FILE__, sizeof __FILE__, __LINE__, "a line", 100);
        if (g_inChild) {
            // The interrupted line may fail: its descriptor is the parent's,
            // lock included. The child's own lines must not.
            int code = 0;
            for (int line = 0; line < 3; ++line) {
                result = fnLOGComment(kReentry, 260, __FILE__, sizeof __FILE__, __LINE__,
                                      "a child's line", 100);
                if (result != 0) code = 100 + static_cast<int>(result);
            }
            _exit(code);
        }
        if (result != 0) {
            ++failed;
            printf("fork from a signal handler: a line failed with %u\n", result);
        }
    }
    int badChildren = 0;
    int forked = g_forked.load();
    for (int i = 0; i < forked && i < kSignals; ++i) {
        int code = WaitWithin(g_children[i], 30);
        if (code != 0 && badChildren++ < 5) {
            printf("fork from a signal handler: a child ended with %d\n", code);
        }
    }
    printf("fork from a signal handler: %d forks, %d failed lines, %d children failed or hung\n",
           forked, failed, badChildren);
    return failed == 0 && badChildren == 0 && forked > 0 ? 0 : 22;
}

bool ForkFromSignalHandler() {
    const std::string ini = g_folder + "/reentry.ini";
    if (!WriteIni(ini, "Enable=yes\nFile=" + g_folder + "/reentry.log\nWrapAtMax=yes\n"
                                                           "MaxLines=300\n")) {
        return false;
    }
    fflush(stdout);
    pid_t runner = fork();
    if (runner == 0) _exit(SignalForkProcess(ini));
    // A few hundred lines and forks take a second or two; a fork waiting for
    // its own thread never ends.
    int code = WaitWithin(runner, 120);
    if (code == -1) printf("fork from a signal handler: hung (killed after 120 s)\n");
    return code == 0;
}

// ---------------------------------------------------------------------------
// The same beside threads that log without pause.

const char kBeside[] = "beside";
const int kBesideThreads = 4;
const int kBesideSignals = 150;
// Far longer than a child needs: a child whose line waited for its
// Timeout, as for a batch of the parent's, is told from one that did not.
const int kBesideTimeoutMs = 20000;
const double kBesideChildSeconds = kBesideTimeoutMs / 1000.0 / 2;

struct Beside {
    pthread_t threads[kBesideThreads];
    std::atomic<bool> stop{false};
    std::atomic<int> failed{0};
    std::atomic<int> started{0};
};
Beside* g_beside = nullptr;

// The child: its thread's interrupted line has returned (with any result:
// it may have been the parent's to write); its own lines must succeed, and
// none of it may wait as if for the parent's threads.
int BesideChild() {
    for (int line = 0; line < 3; ++line) {
        uint32_t result = fnLOGComment(kBeside, 260, __FILE__, sizeof __FILE__, __LINE__,
                                       "a child's line", 100);
        if (result != 0) return 100 + static_cast<int>(result);
    }
    return Now() - g_forkedAt < kBesideChildSeconds ? 0 : 99;
}

void* BesideLines(void*) {
    ++g_beside->started;
    while (!g_beside->stop.load()) {
        uint32_t result =
            fnLOGComment(kBeside, 260, __FILE__, sizeof __FILE__, __LINE__, "a busy line", 100);
        if (g_inChild) _exit(BesideChild());
        if (result != 0 && g_beside->failed++ < 5) {
            printf("fork beside threads: a line failed with %u\n", result);
        }
    }
    return nullptr;
}

// Waits for every child until one deadline for all; the hung ones are
// killed. The number of children that did not end with 0.
int ReapWithin(int count, double seconds, int* hung) {
    double deadline = Now() + seconds;
    int bad = 0;
    std::vector<bool> done(static_cast<size_t>(count), false);
    int left = count;
    while (left > 0 && Now() < deadline) {
        for (int i = 0; i < count; ++i) {
            int status = 0;
            if (done[i] || waitpid(g_children[i], &status, WNOHANG) != g_children[i]) continue;
            done[i] = true;
            --left;
            int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            if (code != 0 && bad++ < 5) printf("fork beside threads: a child ended with %d\n", code);
        }
        usleep(2000);
    }
    for (int i = 0; i < count; ++i) {
        if (done[i]) continue;
        kill(g_children[i], SIGKILL);
        waitpid(g_children[i], nullptr, 0);
        ++bad;
        ++*hung;
    }
    return bad;
}

int SignalForkBesideProcess(const std::string& ini) {
    if (fnLOGInit(kBeside, 260, __FILE__, sizeof __FILE__, __LINE__, ini.c_str(), 1024) != 0) {
        return 30;
    }
    OnSignal(SIGUSR1, ForkFromHandler);
    Beside beside;
    g_beside = &beside;
    for (pthread_t& thread : beside.threads) pthread_create(&thread, nullptr, BesideLines, nullptr);
    // The signals go to threads that log: one still being set up may be in
    // the thread library's own allocations (AddressSanitizer's among them),
    // whose locks another thread of the parent may hold at the fork.
    while (beside.started.load() < kBesideThreads) usleep(1000);
    for (int sent = 0; sent < kBesideSignals; ++sent) {
        pthread_kill(beside.threads[rand() % kBesideThreads], SIGUSR1);
        usleep(1000 + rand() % 2000);
    }
    beside.stop.store(true);
    for (pthread_t thread : beside.threads) pthread_join(thread, nullptr);
    int forked = g_forked.load();
    int hung = 0;
    int bad = ReapWithin(forked < kSignals ? forked : kSignals, 60, &hung);
    printf("fork from a signal handler beside %d threads: %d forks, %d failed lines, %d children "
           "failed or hung (%d hung)\n",
           kBesideThreads - 1, forked, beside.failed.load(), bad, hung);
    return beside.failed.load() == 0 && bad == 0 && forked > 0 ? 0 : 32;
}

bool ForkFromSignalHandlerBesideThreads() {
    const std::string ini = g_folder + "/beside.ini";
    if (!WriteIni(ini, "Enable=yes\nFile=" + g_folder + "/beside.log\nWrapAtMax=yes\n"
                       "MaxLines=1000\nTimeout=" + std::to_string(kBesideTimeoutMs) + "\n")) {
        return false;
    }
    fflush(stdout);
    pid_t runner = fork();
    if (runner == 0) _exit(SignalForkBesideProcess(ini));
    int code = WaitWithin(runner, 240);
    if (code == -1) printf("fork beside threads: hung (killed after 240 s)\n");
    return code == 0;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/slotlog-reentry-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 2;
    g_folder = pattern;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    bool started = ForkDuringStart();
    bool signalled = ForkFromSignalHandler();
    bool beside = ForkFromSignalHandlerBesideThreads();
    std::string command = "rm -rf '" + g_folder + "'";
    if (system(command.c_str()) != 0) return 2;
    return started && signalled && beside ? 0 : 1;
}
