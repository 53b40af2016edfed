// Wake-ups and yielding on Windows: a slim reader/writer lock, a condition
// variable and the raised flag they guard. Neither needs a handle or
// anything freed, so the DLL keeps nothing of them when it is unloaded.
#include <windows.h>

#include "platform/platform.h"

namespace {

struct Wake {
    SRWLOCK lock;
    CONDITION_VARIABLE raised;
    int isRaised;
};

static_assert(sizeof(Wake) <= sizeof(PlatformWake::storage), "PlatformWake too small");

Wake* WakeOf(PlatformWake* wake) { return reinterpret_cast<Wake*>(wake->storage); }

}  // namespace

void PlatformWakeInit(PlatformWake* wake) {
    Wake* w = WakeOf(wake);
    InitializeSRWLock(&w->lock);
    InitializeConditionVariable(&w->raised);
    w->isRaised = 0;
}

void PlatformWakeDestroy(PlatformWake* wake) { (void)wake; }

void PlatformWakeRaise(PlatformWake* wake) {
    Wake* w = WakeOf(wake);
    AcquireSRWLockExclusive(&w->lock);
    w->isRaised = 1;
    ReleaseSRWLockExclusive(&w->lock);
    WakeConditionVariable(&w->raised);
}

int PlatformWakeWait(PlatformWake* wake, uint64_t deadlineUs) {
    Wake* w = WakeOf(wake);
    AcquireSRWLockExclusive(&w->lock);
    while (w->isRaised == 0) {
        DWORD timeout = INFINITE;
        if (deadlineUs != 0) {
            uint64_t now = PlatformMonotonicMicroseconds();
            if (now >= deadlineUs) break;
            // Rounded up to the millisecond, so that the wait never ends
            // before the deadline.
            uint64_t left = (deadlineUs - now + 999u) / 1000u;
            timeout = left >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left);
        }
        SleepConditionVariableSRW(&w->raised, &w->lock, timeout, 0);
    }
    int raised = w->isRaised;
    ReleaseSRWLockExclusive(&w->lock);
    return raised;
}

void PlatformYield(void) { SwitchToThread(); }
