// fork() while other threads are inside the library, through the real
// shared library: four threads loop on the queries, or write lines, while
// the main thread forks children that each log one comment. Every child
// must finish within a generous bound (a child that hangs in a lock
// inherited held is killed and counted), log its line, and keep no copy of
// a log file that another thread had open at the fork.
//
//   posix_fork_test [forks per run]     (1000 by default)
#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "slotlog.h"

namespace {

const char kForker[] = "forker";           // the children log for it
const char kBusy[] = "forker_threads";     // the threads' module
const char kChildText[] = "child of a fork";
const int kThreads = 4;
const int kBatch = 25;                     // children alive at once
const int kDeadlineSeconds = 20;           // for every child of a batch
const int kHungLimit = 10;                 // a run stops early after so many

std::atomic<bool> g_stop{false};

void* Queries(void*) {
    while (!g_stop.load()) {
        fnLOGEnabled(kBusy);
        fnLOGGetPath(kBusy);
    }
    return nullptr;
}

void* Lines(void*) {
    while (!g_stop.load()) {
        fnLOGComment(kBusy, 260, __FILE__, sizeof __FILE__, __LINE__, "a thread's line", 100);
    }
    return nullptr;
}

bool WriteIni(const std::string& path, const std::string& lines) {
    FILE* out = fopen(path.c_str(), "w");
    if (out == nullptr) return false;
    fprintf(out, "[LOGInitSettings]\n%sUseOutputDebug=no\n", lines.c_str());
    return fclose(out) == 0;
}

// Descriptors of this process that name `path`.
int DescriptorsOf(const std::string& path) {
    struct stat wanted;
    if (stat(path.c_str(), &wanted) != 0) return 0;
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return 0;
    while (struct dirent* entry = readdir(folder)) {
        struct stat found;
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (entry->d_name[0] != '.' && stat(link.c_str(), &found) == 0 &&
            found.st_dev == wanted.st_dev && found.st_ino == wanted.st_ino) {
            ++count;
        }
    }
    closedir(folder);
    return count;
}

// The child's whole life: one comment, then a look at its descriptors.
int Child(const std::string& busyLog) {
    if (fnLOGComment(kForker, 260, __FILE__, sizeof __FILE__, __LINE__, kChildText, 100) != 0) {
        return 2;
    }
    return DescriptorsOf(busyLog) == 0 ? 0 : 3;
}

double Now() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

struct Outcome {
    int forked = 0;
    int hung = 0;
    int failed = 0;    // ended, but not with 0
    int kept = 0;      // exit code 3: kept a copy of the threads' log file
};

// Waits for the batch until the deadline, then kills and reaps the rest.
void Reap(std::vector<pid_t>& batch, Outcome& outcome) {
    double deadline = Now() + kDeadlineSeconds;
    while (!batch.empty() && Now() < deadline) {
        for (size_t i = 0; i < batch.size();) {
            int status = 0;
            if (waitpid(batch[i], &status, WNOHANG) == batch[i]) {
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++outcome.failed;
                if (WIFEXITED(status) && WEXITSTATUS(status) == 3) ++outcome.kept;
                batch.erase(batch.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
        usleep(1000);
    }
    for (pid_t pid : batch) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        ++outcome.hung;
    }
    batch.clear();
}

Outcome Run(void* (*body)(void*), int forks, const std::string& busyLog) {
    g_stop.store(false);
    std::vector<pthread_t> threads(kThreads);
    for (pthread_t& thread : threads) pthread_create(&thread, nullptr, body, nullptr);
    Outcome outcome;
    std::vector<pid_t> batch;
    while (outcome.forked < forks && outcome.hung < kHungLimit) {
        pid_t pid = fork();
        if (pid == 0) _exit(Child(busyLog));
        if (pid < 0) {
            ++outcome.failed;
            break;
        }
        ++outcome.forked;
        batch.push_back(pid);
        if (static_cast<int>(batch.size()) == kBatch) Reap(batch, outcome);
    }
    Reap(batch, outcome);
    g_stop.store(true);
    for (pthread_t thread : threads) pthread_join(thread, nullptr);
    return outcome;
}

// Slots of the log file that hold the children's text.
int ChildLines(const std::string& log) {
    FILE* in = fopen(log.c_str(), "rb");
    if (in == nullptr) return -1;
    std::string content;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) content.append(buffer, got);
    fclose(in);
    int count = 0;
    for (size_t at = content.find(kChildText); at != std::string::npos;
         at = content.find(kChildText, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    int forks = argc > 1 ? atoi(argv[1]) : 1000;
    char pattern[] = "/tmp/slotlog-fork-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 2;
    std::string folder = pattern;
    std::string forkerLog = folder + "/forker.log";
    std::string busyLog = folder + "/threads.log";
    if (!WriteIni(folder + "/forker.ini", "Enable=yes\nFile=" + forkerLog + "\n") ||
        !WriteIni(folder + "/threads.ini",
                  "Enable=yes\nFile=" + busyLog + "\nWrapAtMax=yes\nMaxLines=500\n")) {
        return 2;
    }
    std::string forkerIni = folder + "/forker.ini";
    std::string busyIni = folder + "/threads.ini";
    if (fnLOGInit(kForker, 260, __FILE__, sizeof __FILE__, __LINE__, forkerIni.c_str(), 1024) != 0 ||
        fnLOGInit(kBusy, 260, __FILE__, sizeof __FILE__, __LINE__, busyIni.c_str(), 1024) != 0) {
        fprintf(stderr, "fnLOGInit failed\n");
        return 2;
    }

    struct Mode {
        const char* name;
        void* (*body)(void*);
    };
    const Mode modes[] = {{"threads looping on fnLOGEnabled and fnLOGGetPath", Queries},
                          {"threads writing lines", Lines}};
    int bad = 0;
    int finished = 0;
    for (const Mode& mode : modes) {
        Outcome outcome = Run(mode.body, forks, busyLog);
        printf("%s: %d forks, %d hung, %d failed (%d kept a log file of another thread)\n",
               mode.name, outcome.forked, outcome.hung, outcome.failed, outcome.kept);
        bad += outcome.hung + outcome.failed + (outcome.forked == forks ? 0 : 1);
        finished += outcome.forked - outcome.hung - outcome.failed;
    }
    int lines = ChildLines(forkerLog);
    printf("%d children finished, %d lines of children in the log\n", finished, lines);
    if (lines != finished) ++bad;

    unlink(forkerLog.c_str());
    unlink(busyLog.c_str());
    unlink(forkerIni.c_str());
    unlink(busyIni.c_str());
    rmdir(folder.c_str());
    return bad == 0 ? 0 : 1;
}
