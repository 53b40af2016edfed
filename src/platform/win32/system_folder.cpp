#include <windows.h>

#include "platform/platform.h"

uint32_t PlatformSystemFolder(char* buffer, uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) return 0;
    buffer[0] = '\0';
    UINT length = GetWindowsDirectoryA(buffer, capacity);
    if (length == 0) return 0;
    // Too small a buffer: the needed size comes back and nothing is copied.
    if (length >= capacity) {
        buffer[0] = '\0';
        return capacity;
    }
    return length;
}
