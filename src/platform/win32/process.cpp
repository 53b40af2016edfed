// Process and thread ids and the executable's path on Windows.
#include <process.h>
#include <windows.h>

#include "platform/platform.h"

uint32_t PlatformProcessId(void) { return static_cast<uint32_t>(_getpid()); }

uint32_t PlatformThreadId(void) { return static_cast<uint32_t>(GetCurrentThreadId()); }

// Windows has no fork: every process starts afresh.
uint32_t PlatformForkGeneration(void) { return 1; }

uint32_t PlatformExecutablePath(char* buffer, uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) return 0;
    DWORD length = GetModuleFileNameA(nullptr, buffer, capacity);
    if (length >= capacity) length = capacity - 1;  // cut: XP leaves it unterminated
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
}
