#include <windows.h>

#include "platform/platform.h"

// The DLL (or, in a static build, the executable) holding this function.
PlatformInstance PlatformOwnInstance(void) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&PlatformOwnInstance), &module)) {
        return nullptr;
    }
    return module;
}
