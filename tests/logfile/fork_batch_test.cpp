// fork() while threads of the parent write batches into the file the child
// writes too, through the real shared library: the child has none of those
// threads, so it must find the file's queue free and write its line at once
// rather than wait behind a leader it does not have.
//
//   logfile_fork_batch_test [forks]     (200 by default)
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "slotlog.h"

namespace {

const char kModule[] = "batching";
std::atomic<bool> g_stop{false};

void Lines() {
    while (!g_stop.load()) {
        fnLOGComment(kModule, 260, __FILE__, sizeof __FILE__, __LINE__, "a thread's line", 100);
    }
}

// The child's line, within a Timeout (2000 ms) far below the alarm.
int Child() {
    alarm(20);
    return fnLOGComment(kModule, 260, __FILE__, sizeof __FILE__, __LINE__, "child", 100) == 0
               ? 0
               : 2;
}

}  // namespace

int main(int argc, char** argv) {
    int forks = argc > 1 ? atoi(argv[1]) : 200;
    char pattern[] = "/tmp/slotlog-forkbatch-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 2;
    std::string folder = pattern;
    std::string ini = folder + "/batching.ini";
    FILE* out = fopen(ini.c_str(), "w");
    if (out == nullptr) return 2;
    fprintf(out, "[LOGInitSettings]\nEnable=yes\nFile=%s/batching.log\nUseOutputDebug=no\n",
            folder.c_str());
    fclose(out);
    if (fnLOGInit(kModule, 260, __FILE__, sizeof __FILE__, __LINE__, ini.c_str(), 1024) != 0) {
        return 2;
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(Lines);
    int failed = 0;
    for (int i = 0; i < forks; ++i) {
        pid_t pid = fork();
        if (pid == 0) _exit(Child());
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            ++failed;
        }
    }
    g_stop.store(true);
    for (std::thread& thread : threads) thread.join();
    printf("%d forks, %d children failed or hung\n", forks, failed);
    std::string remove = "rm -rf " + folder;
    if (system(remove.c_str()) != 0) return 2;
    return failed == 0 ? 0 : 1;
}
