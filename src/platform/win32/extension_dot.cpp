#include "platform/platform.h"

// The last "." of the whole path, folder names included: INI files placed
// beside existing modules rely on exactly this rule.
uint32_t PlatformExtensionDot(const char* path, uint32_t length) {
    if (path == nullptr) return 0;
    for (uint32_t i = length; i > 0; --i) {
        if (path[i - 1] == '.') return i - 1;
    }
    return length;
}
