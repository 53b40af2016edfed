// Wake-ups and yielding on Linux: one word that the raiser sets and the
// waiter sleeps on (a futex). No lock of a wake-up is ever held, so a child
// of a fork inherits none held by a thread it does not have; and the wait
// that the forking thread was in when a signal handler forked is cut short
// in the child, where nobody would ever raise it.
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "platform/platform.h"

namespace {

// A waiter that goes to sleep says so first, so that a raise of a wake-up
// whose waiter is still awake (yielding in a loop before its wait) costs no
// system call.
enum : uint32_t { WAKE_WAITING = 0, WAKE_RAISED = 1, WAKE_CUT_SHORT = 2, WAKE_SLEEPING = 3 };

struct Wake {
    std::atomic<uint32_t> word;
};

static_assert(sizeof(Wake) <= sizeof(PlatformWake::storage), "PlatformWake too small");
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "the futex word must be a plain 32-bit word");

Wake* WakeOf(PlatformWake* wake) { return reinterpret_cast<Wake*>(wake->storage); }

uint32_t* WordOf(Wake* wake) { return reinterpret_cast<uint32_t*>(&wake->word); }

// The wake-up the thread waits on at this moment, if any.
thread_local Wake* t_waitingOn = nullptr;
std::atomic<bool> g_forksWatched{false};

// In the child, on the thread that forked: its wait, if a signal handler
// interrupted one to fork, ends.
void CutWaitShort(void) {
    Wake* wake = t_waitingOn;
    if (wake == nullptr) return;
    uint32_t word = wake->word.load();
    while ((word == WAKE_WAITING || word == WAKE_SLEEPING) &&
           !wake->word.compare_exchange_weak(word, WAKE_CUT_SHORT)) {
    }
}

void WatchForks(void) {
    if (g_forksWatched.load(std::memory_order_acquire)) return;
    bool watching = false;
    if (g_forksWatched.compare_exchange_strong(watching, true)) {
        pthread_atfork(nullptr, nullptr, CutWaitShort);
    }
}

}  // namespace

void PlatformWakeInit(PlatformWake* wake) {
    WatchForks();
    Wake* w = new (wake->storage) Wake;
    w->word.store(WAKE_WAITING, std::memory_order_relaxed);
}

void PlatformWakeDestroy(PlatformWake*) {}

void PlatformWakeRaise(PlatformWake* wake) {
    Wake* w = WakeOf(wake);
    if (w->word.exchange(WAKE_RAISED, std::memory_order_acq_rel) == WAKE_SLEEPING) {
        syscall(SYS_futex, WordOf(w), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
}

int PlatformWakeWait(PlatformWake* wake, uint64_t deadlineUs) {
    Wake* w = WakeOf(wake);
    Wake* outer = t_waitingOn;  // a signal handler's wait inside another's
    t_waitingOn = w;
    uint32_t word;
    for (;;) {
        word = w->word.load(std::memory_order_acquire);
        if (word == WAKE_RAISED || word == WAKE_CUT_SHORT) break;
        struct timespec left = {};
        if (deadlineUs != 0) {
            uint64_t now = PlatformMonotonicMicroseconds();
            if (now >= deadlineUs) break;
            uint64_t us = deadlineUs - now;
            left.tv_sec = static_cast<time_t>(us / 1000000u);
            left.tv_nsec = static_cast<long>(us % 1000000u * 1000u);
        }
        if (word == WAKE_WAITING &&
            !w->word.compare_exchange_strong(word, WAKE_SLEEPING, std::memory_order_acq_rel)) {
            continue;  // raised or cut short meanwhile
        }
        // Returns at once when the word is no longer WAKE_SLEEPING; a
        // relative wait on the monotonic clock, like the deadline.
        syscall(SYS_futex, WordOf(w), FUTEX_WAIT_PRIVATE, WAKE_SLEEPING,
                deadlineUs != 0 ? &left : nullptr, nullptr, 0);
    }
    t_waitingOn = outer;
    return word == WAKE_RAISED ? 1 : 0;
}

void PlatformYield(void) { sched_yield(); }
