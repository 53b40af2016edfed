// Threads that are still logging while the process exits: a child process
// linked to libslotlog.so starts writers and calls exit() under their feet.
// Each child must end with status 0: a use of freed library state shows as
// a crash, a hang (ended by an alarm), or a sanitizer report.
//
//   posix_exit_while_logging [RUNS]   (40 children unless told)
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "slotlog.h"

namespace {

const char* g_module = "exiter";

void* Writer(void*) {
    for (;;) {
        fnLOGComment(g_module, 260, __FILE__, sizeof __FILE__, __LINE__, "still logging", 100);
        fnLOGEnabled(g_module);
        fnLOGGetPath(g_module);
    }
    return nullptr;
}

int Child(const std::string& folder) {
    alarm(10);  // a child that hangs in exit() fails instead of stalling the test
    std::string ini = folder + "/exiter.ini";
    FILE* out = fopen(ini.c_str(), "w");
    if (out == nullptr) return 3;
    fprintf(out, "[LOGInitSettings]\nEnable=yes\nFile=%s/exiter.log\nWrapAtMax=yes\nMaxLines=50\n"
                 "UseOutputDebug=no\n", folder.c_str());
    fclose(out);
    if (fnLOGInit(g_module, 260, __FILE__, sizeof __FILE__, __LINE__, ini.c_str(), 1024) != 0) {
        return 4;
    }
    for (int i = 0; i < 8; ++i) {
        pthread_t thread;
        pthread_create(&thread, nullptr, Writer, nullptr);
    }
    usleep(5000);
    exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    const int kRuns = argc > 1 ? atoi(argv[1]) : 40;
    if (kRuns <= 0) return 2;
    char pattern[] = "/tmp/slotlog-exit-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 2;
    std::string folder = pattern;
    int failures = 0;
    for (int run = 0; run < kRuns; ++run) {
        pid_t child = fork();
        if (child == 0) _exit(Child(folder));  // Child ends in exit()
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failures;
            fprintf(stderr, "run %d: child ended with status %d\n", run, status);
        }
        std::string ini = folder + "/exiter.ini";
        unlink(ini.c_str());
    }
    std::string log = folder + "/exiter.log";
    unlink(log.c_str());
    rmdir(folder.c_str());
    printf("%d of %d exits clean\n", kRuns - failures, kRuns);
    return failures == 0 ? 0 : 1;
}
