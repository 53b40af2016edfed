// Load hook of libslotlog.so. Only the shared library contains this file;
// programs linking the core statically call LibraryLoad themselves.
#include <pthread.h>

#include "platform/platform.h"
#include "platform/posix/fork_guards.h"

namespace {

// The registry's insertion lock, the local time lock and the file gate, in
// this order; none of them is ever waited for while another is held.
void BeforeFork(void) {
    LibraryBeforeFork();
    HoldLocalTimeForFork();
    ShutFileGateForFork();
}

void AfterForkInParent(void) {
    OpenFileGateAfterFork();
    ReleaseLocalTimeAfterFork();
    LibraryAfterFork();
}

void AfterForkInChild(void) {
    CloseInheritedLogFiles();
    ReleaseLocalTimeAfterFork();
    LibraryAfterForkInChild();
}

}  // namespace

__attribute__((constructor)) static void SlotlogLoad(void) {
    LibraryLoad(PlatformOwnInstance());
    // A process that forks while other threads are inside the library must
    // give its child nothing held by a thread the child does not have. The
    // handlers go away with the library if it is unloaded.
    pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
}

// No unload hook: a shared object's destructors run inside exit() while the
// process's other threads still run, and a thread in the middle of a line
// would then use a freed record or path. The records stay until the process
// ends (a dlclose'd and reloaded library leaves its former records behind).
