// INI files, read through the shared reader of profile_text.cpp the way
// Windows profile functions read them.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/profile_text.h"

namespace {

uint32_t ReadDescriptor(void* context, char* buffer, uint32_t capacity) {
    int fd = *static_cast<int*>(context);
    for (;;) {
        ssize_t got = read(fd, buffer, capacity);
        if (got > 0) return static_cast<uint32_t>(got);
        if (got < 0 && errno == EINTR) continue;
        return 0;
    }
}

// Opens an INI file to read, or -1: a regular file only, never waiting on
// a FIFO of that name.
int OpenProfile(const char* path) {
    if (path == nullptr) return -1;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat status;
    // Windows opens files only; a folder of that name is no INI file there.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int PlatformFileReadable(const char* path) {
    int fd = OpenProfile(path);
    if (fd < 0) return 0;
    close(fd);
    return 1;
}

uint32_t PlatformReadProfileString(const char* section, const char* key, const char* defaultText,
                                   char* buffer, uint32_t capacity, const char* path) {
    if (buffer == nullptr || capacity == 0) return 0;
    int fd = section != nullptr && key != nullptr ? OpenProfile(path) : -1;
    if (fd >= 0) {
        ProfileSource source = {ReadDescriptor, &fd};
        uint32_t length = 0;
        int found = FindProfileValue(&source, section, key, buffer, capacity, &length);
        close(fd);
        if (found) return length;
    }
    return CopyProfileDefault(defaultText, buffer, capacity);
}

uint32_t PlatformReadProfileKeys(const char* section, char* buffer, uint32_t capacity,
                                 const char* path) {
    if (buffer == nullptr || capacity < 2) return 0;
    int fd = section != nullptr ? OpenProfile(path) : -1;
    if (fd < 0) {
        buffer[0] = '\0';
        buffer[1] = '\0';
        return 0;
    }
    ProfileSource source = {ReadDescriptor, &fd};
    uint32_t length = ListProfileKeys(&source, section, buffer, capacity);
    close(fd);
    return length;
}
