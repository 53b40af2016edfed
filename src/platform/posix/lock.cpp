#include <pthread.h>
#include <signal.h>

#include <new>

#include "platform/platform.h"

namespace {

// No signal handler runs on a thread while it holds the lock: a handler
// that forks would otherwise wait in the fork handlers for a lock its own
// thread holds. The mask the holder had before is given back at the leave.
struct MaskedMutex {
    pthread_mutex_t mutex;
    sigset_t formerMask;
};

static_assert(sizeof(MaskedMutex) <= sizeof(PlatformLock::storage),
              "PlatformLock too small for a pthread mutex and a signal mask");

MaskedMutex* MutexOf(PlatformLock* lock) { return reinterpret_cast<MaskedMutex*>(lock->storage); }

void BlockSignals(sigset_t* former) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, former);
}

}  // namespace

void PlatformLockInit(PlatformLock* lock) {
    MaskedMutex* masked = new (lock->storage) MaskedMutex;
    pthread_mutex_init(&masked->mutex, nullptr);
}

void PlatformLockEnter(PlatformLock* lock) {
    MaskedMutex* masked = MutexOf(lock);
    sigset_t former;
    BlockSignals(&former);
    pthread_mutex_lock(&masked->mutex);
    masked->formerMask = former;
}

int PlatformLockTryEnter(PlatformLock* lock) {
    MaskedMutex* masked = MutexOf(lock);
    sigset_t former;
    BlockSignals(&former);
    if (pthread_mutex_trylock(&masked->mutex) != 0) {
        pthread_sigmask(SIG_SETMASK, &former, nullptr);
        return 0;
    }
    masked->formerMask = former;
    return 1;
}

void PlatformLockLeave(PlatformLock* lock) {
    MaskedMutex* masked = MutexOf(lock);
    sigset_t former = masked->formerMask;
    pthread_mutex_unlock(&masked->mutex);
    pthread_sigmask(SIG_SETMASK, &former, nullptr);
}

void PlatformLockDestroy(PlatformLock* lock) {
    MaskedMutex* masked = MutexOf(lock);
    pthread_mutex_destroy(&masked->mutex);
    masked->~MaskedMutex();
}
