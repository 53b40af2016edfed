#include <windows.h>

#include <new>

#include "platform/platform.h"

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(PlatformLock::storage),
              "PlatformLock too small for a critical section");

static CRITICAL_SECTION* SectionOf(PlatformLock* lock) {
    return reinterpret_cast<CRITICAL_SECTION*>(lock->storage);
}

void PlatformLockInit(PlatformLock* lock) {
    CRITICAL_SECTION* section = new (lock->storage) CRITICAL_SECTION;
    InitializeCriticalSection(section);
}

void PlatformLockEnter(PlatformLock* lock) { EnterCriticalSection(SectionOf(lock)); }

void PlatformLockLeave(PlatformLock* lock) { LeaveCriticalSection(SectionOf(lock)); }

void PlatformLockDestroy(PlatformLock* lock) { DeleteCriticalSection(SectionOf(lock)); }

int PlatformLockTryEnter(PlatformLock* lock) {
    return TryEnterCriticalSection(SectionOf(lock)) ? 1 : 0;
}
