#include <dlfcn.h>

#include "platform/platform.h"

// The shared object (or executable) holding this function.
PlatformInstance PlatformOwnInstance(void) {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&PlatformOwnInstance), &info) == 0) return nullptr;
    return info.dli_fbase;
}
