#include <windows.h>

#include "platform/platform.h"

// The texts live in the string-table resource compiled from slotlog.rc.
uint32_t PlatformLoadMessage(PlatformInstance instance, uint32_t number, char* buffer,
                             uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) return 0;
    buffer[0] = '\0';
    if (number > 0xFFFFu) return 0;  // resource ids are 16-bit
    int length = LoadStringA(static_cast<HINSTANCE>(instance), number, buffer,
                             static_cast<int>(capacity));
    if (length <= 0) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<uint32_t>(length);
}
