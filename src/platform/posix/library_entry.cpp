// Load hook of libslotlog.so. Only the shared library contains this file;
// programs linking the core statically call LibraryLoad themselves.
#include <pthread.h>
#include <sched.h>

#include <atomic>

#include "platform/platform.h"
#include "platform/posix/fork_guards.h"

namespace {

// Forks being prepared at this moment, by any thread.
std::atomic<int> g_forksPreparing{0};

int AnotherForkWaits(void) { return g_forksPreparing.load(std::memory_order_acquire) > 1; }

// The registry's insertion lock, the local time lock and the file gate, in
// this order. A fork from a signal handler may be inside the gate already
// (no handler runs while a thread holds one of the locks): a fork of
// another thread that holds the locks and waits for the gate gives them
// back when it sees another fork waiting, and tries again, so that two
// forks never wait for each other.
void BeforeFork(void) {
    g_forksPreparing.fetch_add(1, std::memory_order_acq_rel);
    for (;;) {
        if (LibraryBeforeFork()) {
            if (HoldLocalTimeForFork(AnotherForkWaits)) {
                if (ShutFileGateForFork(AnotherForkWaits)) break;
                ReleaseLocalTimeAfterFork();
            }
            LibraryAfterFork();
        }
        sched_yield();
    }
    g_forksPreparing.fetch_sub(1, std::memory_order_acq_rel);
}

void AfterForkInParent(void) {
    OpenFileGateAfterFork();
    ReleaseLocalTimeAfterFork();
    LibraryAfterFork();
}

void AfterForkInChild(void) {
    g_forksPreparing.store(0, std::memory_order_relaxed);  // the others are not here
    CloseInheritedLogFiles();
    ReleaseLocalTimeAfterFork();
    LibraryAfterForkInChild();
}

}  // namespace

__attribute__((constructor)) static void SlotlogLoad(void) {
    LibraryLoad(PlatformOwnInstance());
    // A process that forks while other threads are inside the library must
    // give its child nothing held by a thread the child does not have. The
    // library is linked never to be unloaded (-z nodelete), so the handlers
    // stay valid for the process's life, whatever C library keeps them.
    pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
}

// No unload hook: a shared object's destructors run inside exit() while the
// process's other threads still run, and a thread in the middle of a line
// would then use a freed record or path. A dlclose does not unload the
// library, and a dlopen after it finds the records, the debug-output socket
// and the fork handlers of the first load: open and close cycles take
// nothing more than the first load did.
