// What the library does when it is loaded and unloaded, and around a fork.
// The platform's hooks call these once the language runtime is up and before
// it goes down.
#include "frame/registry.h"
#include "platform/platform.h"

void LibraryLoad(PlatformInstance instance) {
    SetLibraryInstance(instance);
    InitRegistry();
}

void LibraryUnload(void) { FreeRegistry(); }

void LibraryBeforeFork(void) { HoldRegistryInsertions(); }

void LibraryAfterFork(void) { ReleaseRegistryInsertions(); }
