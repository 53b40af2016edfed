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

namespace {
// The forking thread's id in the parent: its own start, if a signal handler
// forked in the middle of it, goes on in the child.
uint32_t g_forker = 0;
}  // namespace

int LibraryBeforeFork(void) {
    if (!HoldRegistryInsertions()) return 0;
    g_forker = PlatformThreadId();
    return 1;
}

void LibraryAfterFork(void) { ReleaseRegistryInsertions(); }

void LibraryAfterForkInChild(void) {
    AbandonStartsAfterFork(g_forker);
    ReleaseRegistryInsertions();
}
