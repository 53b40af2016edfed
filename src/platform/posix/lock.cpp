#include <pthread.h>

#include <atomic>
#include <new>

#include "platform/platform.h"

namespace {

// The mutex and the thread that holds it, for the fork handlers: a thread
// that forks from a signal handler must not wait for a lock it holds itself.
struct OwnedMutex {
    pthread_mutex_t mutex;
    std::atomic<pthread_t> owner;
};

static_assert(sizeof(OwnedMutex) <= sizeof(PlatformLock::storage),
              "PlatformLock too small for a pthread mutex and its owner");

OwnedMutex* MutexOf(PlatformLock* lock) { return reinterpret_cast<OwnedMutex*>(lock->storage); }

}  // namespace

void PlatformLockInit(PlatformLock* lock) {
    OwnedMutex* owned = new (lock->storage) OwnedMutex;
    pthread_mutex_init(&owned->mutex, nullptr);
    owned->owner.store(pthread_t(), std::memory_order_relaxed);
}

void PlatformLockEnter(PlatformLock* lock) {
    OwnedMutex* owned = MutexOf(lock);
    pthread_mutex_lock(&owned->mutex);
    owned->owner.store(pthread_self(), std::memory_order_relaxed);
}

void PlatformLockLeave(PlatformLock* lock) {
    OwnedMutex* owned = MutexOf(lock);
    owned->owner.store(pthread_t(), std::memory_order_relaxed);
    pthread_mutex_unlock(&owned->mutex);
}

void PlatformLockDestroy(PlatformLock* lock) {
    OwnedMutex* owned = MutexOf(lock);
    pthread_mutex_destroy(&owned->mutex);
    owned->~OwnedMutex();
}

int PlatformLockEnterForFork(PlatformLock* lock) {
    if (pthread_equal(MutexOf(lock)->owner.load(std::memory_order_relaxed), pthread_self())) {
        return 0;
    }
    PlatformLockEnter(lock);
    return 1;
}
