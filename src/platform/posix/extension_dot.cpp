#include "platform/platform.h"

// Executables rarely have an extension here while folders often hold a "."
// (~/.local/bin, /opt/app-1.2/bin): only the file's own name is searched.
uint32_t PlatformExtensionDot(const char* path, uint32_t length) {
    if (path == nullptr) return 0;
    for (uint32_t i = length; i > 0; --i) {
        if (path[i - 1] == '/') break;
        if (path[i - 1] == '.') return i - 1;
    }
    return length;
}
