#include <windows.h>

#include "platform/platform.h"

uint32_t PlatformModuleFilePath(const char* moduleName, char* buffer, uint32_t capacity) {
    if (moduleName == nullptr || buffer == nullptr || capacity == 0) return 0;
    buffer[0] = '\0';
    HMODULE module = GetModuleHandleA(moduleName);
    if (module == nullptr) return 0;
    DWORD length = GetModuleFileNameA(module, buffer, capacity);
    if (length == 0) {
        buffer[0] = '\0';
        return 0;
    }
    // A path that does not fit comes back cut to the buffer.
    if (length >= capacity) {
        buffer[capacity - 1] = '\0';
        return capacity;
    }
    return length;
}
