// Process and thread ids and the executable's path on Linux.
#include <unistd.h>

#include "platform/platform.h"

uint32_t PlatformProcessId(void) { return static_cast<uint32_t>(getpid()); }

uint32_t PlatformThreadId(void) { return static_cast<uint32_t>(gettid()); }

uint32_t PlatformExecutablePath(char* buffer, uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) return 0;
    ssize_t length = readlink("/proc/self/exe", buffer, capacity - 1);
    if (length <= 0) length = 0;
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
}
