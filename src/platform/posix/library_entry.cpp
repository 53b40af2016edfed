// Load hook of libslotlog.so. Only the shared library contains this file;
// programs linking the core statically call LibraryLoad themselves.
#include "platform/platform.h"

__attribute__((constructor)) static void SlotlogLoad(void) {
    LibraryLoad(PlatformOwnInstance());
}

// No unload hook: a shared object's destructors run inside exit() while the
// process's other threads still run, and a thread in the middle of a line
// would then use a freed record or path. The records stay until the process
// ends (a dlclose'd and reloaded library leaves its former records behind).
