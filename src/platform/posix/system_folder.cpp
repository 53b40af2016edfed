// The folder for INI files named without a folder. The build sets it
// (SLOTLOG_SYSTEM_FOLDER); /etc stands in for the Windows directory.
#include <string.h>

#include "platform/platform.h"

#ifndef SLOTLOG_SYSTEM_FOLDER
#define SLOTLOG_SYSTEM_FOLDER "/etc"
#endif

uint32_t PlatformSystemFolder(char* buffer, uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) return 0;
    const char* folder = SLOTLOG_SYSTEM_FOLDER;
    size_t length = strlen(folder);
    if (length >= capacity) {
        memcpy(buffer, folder, capacity - 1);
        buffer[capacity - 1] = '\0';
        return capacity;
    }
    memcpy(buffer, folder, length + 1);
    return static_cast<uint32_t>(length);
}
