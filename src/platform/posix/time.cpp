// Local time and sleeping on Linux.
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>

#include <atomic>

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

// The second converted last, for the calls within that second: the lines
// of a busy process mostly share their second, and a conversion takes the
// lock above, two signal-mask calls and the C library's own lock, which
// threads arriving together would wait for in turn. Local time changes
// only at whole seconds. The sequence count is odd while the fields
// change, and a copy read across a change is thrown away.
std::atomic<uint32_t> g_cacheSequence{0};
std::atomic<int64_t> g_cachedSecond{-1};
std::atomic<uint32_t> g_cachedFields[6];

bool ReadCachedSecond(int64_t second, PlatformLocalTime* local) {
    uint32_t before = g_cacheSequence.load(std::memory_order_acquire);
    if ((before & 1u) != 0 || g_cachedSecond.load(std::memory_order_relaxed) != second) {
        return false;
    }
    uint32_t fields[6];
    for (int i = 0; i < 6; ++i) fields[i] = g_cachedFields[i].load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (g_cacheSequence.load(std::memory_order_relaxed) != before) return false;
    local->year = fields[0];
    local->month = fields[1];
    local->day = fields[2];
    local->hour = fields[3];
    local->minute = fields[4];
    local->second = fields[5];
    return true;
}

// Under the lock, so there is one writer at a time.
void CacheSecond(int64_t second, const PlatformLocalTime* local) {
    uint32_t changing = g_cacheSequence.load(std::memory_order_relaxed) | 1u;
    g_cacheSequence.store(changing, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    g_cachedSecond.store(second, std::memory_order_relaxed);
    const uint32_t fields[6] = {local->year, local->month,
                                local->day,  local->hour, local->minute, local->second};
    for (int i = 0; i < 6; ++i) g_cachedFields[i].store(fields[i], std::memory_order_relaxed);
    g_cacheSequence.store(changing + 1, std::memory_order_release);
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
    local->milliseconds = static_cast<uint32_t>(now.tv_nsec / 1000000);
    if (ReadCachedSecond(now.tv_sec, local)) return;
    struct tm parts = {};
    time_t seconds = now.tv_sec;
    sigset_t former;
    BlockSignals(&former);
    pthread_mutex_lock(&g_localTimeLock);
    g_formerMask = former;
    struct tm* converted = localtime_r(&seconds, &parts);
    if (converted == nullptr) parts = tm{};
    local->year = static_cast<uint32_t>(parts.tm_year + 1900);
    local->month = static_cast<uint32_t>(parts.tm_mon + 1);
    local->day = static_cast<uint32_t>(parts.tm_mday);
    local->hour = static_cast<uint32_t>(parts.tm_hour);
    local->minute = static_cast<uint32_t>(parts.tm_min);
    local->second = static_cast<uint32_t>(parts.tm_sec);
    if (converted != nullptr) CacheSecond(now.tv_sec, local);
    ReleaseLocalTime();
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
