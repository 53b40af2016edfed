// Load and unload hooks of libslotlog.so. Only the shared library contains
// this file; programs linking the core statically call LibraryLoad
// themselves.
#include "platform/platform.h"

__attribute__((constructor)) static void SlotlogLoad(void) {
    LibraryLoad(PlatformOwnInstance());
}

__attribute__((destructor)) static void SlotlogUnload(void) { LibraryUnload(); }
