// Entry point of slotlog.dll. The C runtime is initialised before this runs
// and shut down after it returns from DLL_PROCESS_DETACH. Thread
// notifications stay on: the statically linked runtime relies on them.
#include <windows.h>

#include "platform/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            LibraryLoad(instance);
            break;
        case DLL_PROCESS_DETACH:
            LibraryUnload();
            break;
        default:
            break;
    }
    return TRUE;
}
