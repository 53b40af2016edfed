// Local time and sleeping on Linux.
#include <errno.h>
#include <pthread.h>
#include <time.h>

#include <atomic>

#include "platform/platform.h"
#include "platform/posix/fork_guards.h"

namespace {
pthread_mutex_t g_localTimeLock = PTHREAD_MUTEX_INITIALIZER;
// Its holder, so that a fork from a signal handler that interrupted a
// conversion does not wait for its own thread.
std::atomic<pthread_t> g_localTimeHolder{pthread_t()};
bool g_heldForFork = false;
}  // namespace

void HoldLocalTimeForFork(void) {
    g_heldForFork = !pthread_equal(g_localTimeHolder.load(std::memory_order_relaxed),
                                   pthread_self());
    if (g_heldForFork) pthread_mutex_lock(&g_localTimeLock);
}

void ReleaseLocalTimeAfterFork(void) {
    if (g_heldForFork) pthread_mutex_unlock(&g_localTimeLock);
}

void PlatformGetLocalTime(PlatformLocalTime* local) {
    // A failed clock or conversion gives the zero time, never stack garbage.
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm parts = {};
    time_t seconds = now.tv_sec;
    pthread_mutex_lock(&g_localTimeLock);
    g_localTimeHolder.store(pthread_self(), std::memory_order_relaxed);
    struct tm* converted = localtime_r(&seconds, &parts);
    g_localTimeHolder.store(pthread_t(), std::memory_order_relaxed);
    pthread_mutex_unlock(&g_localTimeLock);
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
