// Entry point of slotlog.dll. The C runtime is initialised before this runs
// and shut down after it returns from DLL_PROCESS_DETACH. Thread
// notifications stay on: the statically linked runtime relies on them.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/shared_blocks.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            LibraryLoad(instance);
            break;
        case DLL_PROCESS_DETACH:
            // What no later string of this load would tell any more.
            SendMissedAtEnd();
            LibraryUnload();
            // At a FreeLibrary the process goes on: what the DLL opened must
            // not stay open. At the process's end the system closes it.
            if (reserved == nullptr) {
                CloseDebugOutput();
                CloseSharedBlocks();
            }
            break;
        default:
            break;
    }
    return TRUE;
}
