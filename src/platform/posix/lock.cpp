#include <pthread.h>

#include <new>

#include "platform/platform.h"

static_assert(sizeof(pthread_mutex_t) <= sizeof(PlatformLock::storage),
              "PlatformLock too small for a pthread mutex");

static pthread_mutex_t* MutexOf(PlatformLock* lock) {
    return reinterpret_cast<pthread_mutex_t*>(lock->storage);
}

void PlatformLockInit(PlatformLock* lock) {
    pthread_mutex_t* mutex = new (lock->storage) pthread_mutex_t;
    pthread_mutex_init(mutex, nullptr);
}

void PlatformLockEnter(PlatformLock* lock) { pthread_mutex_lock(MutexOf(lock)); }

void PlatformLockLeave(PlatformLock* lock) { pthread_mutex_unlock(MutexOf(lock)); }

void PlatformLockDestroy(PlatformLock* lock) { pthread_mutex_destroy(MutexOf(lock)); }
