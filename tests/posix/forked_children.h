// What the fork tests, programs of their own on the real shared library,
// share: the clock, bounded waits for children, whole files.
#ifndef SLOTLOG_TESTS_POSIX_FORKED_CHILDREN_H
#define SLOTLOG_TESTS_POSIX_FORKED_CHILDREN_H

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

// Seconds of the monotonic clock (async-signal-safe).
inline double Now() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// The exit code of `pid` (128 + the signal that ended it), or -1 when it did
// not end within `seconds` (it is killed then).
inline int WaitWithin(pid_t pid, double seconds) {
    double deadline = Now() + seconds;
    while (Now() < deadline) {
        int status = 0;
        pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (ended < 0) return -2;
        usleep(2000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

inline std::string ReadFile(const std::string& path) {
    std::string content;
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr) return content;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) content.append(buffer, got);
    fclose(in);
    return content;
}

inline bool WriteFile(const std::string& path, const std::string& text) {
    FILE* out = fopen(path.c_str(), "w");
    if (out == nullptr) return false;
    fputs(text.c_str(), out);
    return fclose(out) == 0;
}

// `handler` for SIGUSR1, interrupted calls restarted.
inline void OnSignal(int number, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

#endif  // SLOTLOG_TESTS_POSIX_FORKED_CHILDREN_H
