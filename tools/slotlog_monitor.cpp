// slotlog-monitor: shows what slotlog sends to the debugger output on Linux,
// as a debug-output viewer does on Windows. It binds the calling user's
// monitor socket and prints each string with the sender's process id.
//
//   slotlog-monitor [--pid N]
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/posix/debug_monitor.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
    long onlyPid = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--pid") == 0 && i + 1 < argc) {
            onlyPid = strtol(argv[++i], nullptr, 10);
        } else {
            fprintf(stderr, "usage: slotlog-monitor [--pid N]\n");
            return 2;
        }
    }

    char error[256];
    int fd = DebugMonitorBind(0, error, sizeof error);
    if (fd < 0) {
        fprintf(stderr, "slotlog-monitor: %s\n", error);
        return 1;
    }
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;  // no SA_RESTART: a signal ends the wait
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    fprintf(stderr, "slotlog-monitor: listening (Ctrl-C ends)\n");

    static char data[65536];
    while (!g_stop) {
        pid_t sender;
        ssize_t received = DebugMonitorReceive(fd, data, sizeof data, &sender);
        if (received < 0) continue;
        if (onlyPid != 0 && sender != onlyPid) continue;
        // Log lines end in CR LF, error lines in LF: print each line once.
        size_t length = static_cast<size_t>(received);
        while (length > 0 && (data[length - 1] == '\n' || data[length - 1] == '\r')) --length;
        data[length] = '\0';
        for (char* line = data; line != nullptr;) {
            char* next = strstr(line, "\r\n");
            if (next != nullptr) *next = '\0';
            printf("[%ld] %s\n", static_cast<long>(sender), line);
            line = next != nullptr ? next + 2 : nullptr;
        }
        fflush(stdout);
    }
    DebugMonitorClose(fd);
    return 0;
}
