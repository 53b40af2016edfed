// Local time and sleeping on Linux.
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>

#include "platform/platform.h"
#include "platform/posix/fork_guards.h"

namespace {
// Held around each conversion with every signal blocked, so that no signal
// handler that forks runs on a thread that holds it; the mask it had
// before is given back at the release.
pthread_mutex_t g_localTimeLock = PTHREAD_MUTEX_INITIALIZER;
sigset_t g_formerMask;

void BlockSignals(sigset_t* former) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, former);
}

void ReleaseLocalTime() {
    sigset_t former = g_formerMask;
    pthread_mutex_unlock(&g_localTimeLock);
    pthread_sigmask(SIG_SETMASK, &former, nullptr);
}
}  // namespace

int HoldLocalTimeForFork(int (*giveUp)(void)) {
    sigset_t former;
    BlockSignals(&former);
    while (pthread_mutex_trylock(&g_localTimeLock) != 0) {
        if (giveUp()) {
            pthread_sigmask(SIG_SETMASK, &former, nullptr);
            return 0;
        }
        sched_yield();
    }
    g_formerMask = former;
    return 1;
}

void ReleaseLocalTimeAfterFork(void) { ReleaseLocalTime(); }

void PlatformGetLocalTime(PlatformLocalTime* local) {
    // A failed clock or conversion gives the zero time, never stack garbage.
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm parts = {};
    time_t seconds = now.tv_sec;
    sigset_t former;
    BlockSignals(&former);
    pthread_mutex_lock(&g_localTimeLock);
    g_formerMask = former;
    struct tm* converted = localtime_r(&seconds, &parts);
    ReleaseLocalTime();
    if (converted == nullptr) parts = tm{};
    local->year = static_cast<uint32_t>(parts.tm_year + 1900);
    local->month = static_cast<uint32_t>(parts.tm_mon + 1);
    local->day = static_cast<uint32_t>(parts.tm_mday);
    local->hour = static_cast<uint32_t>(parts.tm_hour);
    local->minute = static_cast<uint32_t>(parts.tm_min);
    local->second = static_cast<uint32_t>(parts.tm_sec);
    local->milliseconds = static_cast<uint32_t>(now.tv_nsec / 1000000);
}

uint64_t PlatformMonotonicMicroseconds(void) {
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

void PlatformSleep(uint32_t milliseconds) {
    struct timespec left;
    left.tv_sec = static_cast<time_t>(milliseconds / 1000);
    left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
