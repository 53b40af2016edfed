// Wake-ups and yielding on POSIX: a mutex, a condition variable on the
// monotonic clock, and the raised flag they guard.
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <new>

#include "platform/platform.h"

namespace {

struct Wake {
    pthread_mutex_t mutex;
    pthread_cond_t raised;
    // Read and written only under the mutex. A wait leaves it at 1, so a raise that comes before
    // the wait is not lost and later waits return at once.
    int isRaised;
};

static_assert(sizeof(Wake) <= sizeof(PlatformWake::storage),
              "PlatformWake too small for a pthread mutex and condition variable");

Wake* WakeOf(PlatformWake* wake) { return reinterpret_cast<Wake*>(wake->storage); }

}  // namespace

void PlatformWakeInit(PlatformWake* wake) {
    Wake* w = new (wake->storage) Wake;
    pthread_mutex_init(&w->mutex, nullptr);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // The deadline in PlatformWakeWait is a CLOCK_MONOTONIC time; the default clock is the
    // realtime one, against which it would mean nothing.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&w->raised, &attributes);
    pthread_condattr_destroy(&attributes);
    w->isRaised = 0;
}

void PlatformWakeDestroy(PlatformWake* wake) {
    Wake* w = WakeOf(wake);
    pthread_cond_destroy(&w->raised);
    pthread_mutex_destroy(&w->mutex);
}

void PlatformWakeRaise(PlatformWake* wake) {
    Wake* w = WakeOf(wake);
    pthread_mutex_lock(&w->mutex);
    w->isRaised = 1;
    pthread_mutex_unlock(&w->mutex);
    pthread_cond_signal(&w->raised);
}

// Returns 1 once raised, 0 when the deadline passes first. The deadline is a
// PlatformMonotonicMicroseconds time, not a duration; 0 waits without limit.
int PlatformWakeWait(PlatformWake* wake, uint64_t deadlineUs) {
    Wake* w = WakeOf(wake);
    pthread_mutex_lock(&w->mutex);
    while (w->isRaised == 0) {
        if (deadlineUs == 0) {
            pthread_cond_wait(&w->raised, &w->mutex);
            continue;
        }
        uint64_t now = PlatformMonotonicMicroseconds();
        if (now >= deadlineUs) break;
        // The platform's monotonic clock is CLOCK_MONOTONIC: the deadline
        // is that clock's reading now plus the time left.
        uint64_t left = deadlineUs - now;
        struct timespec until = {};
        clock_gettime(CLOCK_MONOTONIC, &until);
        // The carry keeps tv_nsec below one second, as the timed wait requires: 2700000 us left at
        // 600000000 ns gives 1300000000, so 3 s are added and 300000000 ns stay.
        uint64_t nanoseconds = static_cast<uint64_t>(until.tv_nsec) + left % 1000000u * 1000u;
        until.tv_sec += static_cast<time_t>(left / 1000000u + nanoseconds / 1000000000u);
        until.tv_nsec = static_cast<long>(nanoseconds % 1000000000u);
        // The result can be ignored: after a timeout or a spurious wake-up the loop tests flag and
        // clock again.
        pthread_cond_timedwait(&w->raised, &w->mutex, &until);
    }
    int raised = w->isRaised;
    pthread_mutex_unlock(&w->mutex);
    return raised;
}

void PlatformYield(void) { sched_yield(); }
