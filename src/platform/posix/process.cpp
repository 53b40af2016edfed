// Process and thread ids and the executable's path on Linux.
#include <string.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

// A process's executable does not change while it runs (exec starts a new
// image), so the link is read once instead of for every line.
struct ExecutablePath {
    char path[4096];
    uint32_t length;
    ExecutablePath() {
        ssize_t got = readlink("/proc/self/exe", path, sizeof path - 1);
        length = got > 0 ? static_cast<uint32_t>(got) : 0;
        path[length] = '\0';
    }
};

}  // namespace

uint32_t PlatformProcessId(void) { return static_cast<uint32_t>(getpid()); }

uint32_t PlatformThreadId(void) { return static_cast<uint32_t>(gettid()); }

uint32_t PlatformExecutablePath(char* buffer, uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) return 0;
    static const ExecutablePath executable;
    uint32_t length = executable.length < capacity ? executable.length : capacity - 1;
    memcpy(buffer, executable.path, length);
    buffer[length] = '\0';
    return length;
}
