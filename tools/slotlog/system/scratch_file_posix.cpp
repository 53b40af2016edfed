// The scratch file on POSIX systems: on Linux a file without a name, opened
// again through /proc/self/fd; elsewhere a file of the process's own,
// removed at the end.
#include "system/scratch_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

std::string TemporaryFolder() {
    const char* folder = getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

// A name of this process's own; O_EXCL never takes another's file.
int CreateNamed(const std::string& folder, std::string* name) {
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = folder + "/slotlog-stdin-" + std::to_string(getpid()) + "-" +
                std::to_string(++serial) + ".log";
        int fd = open(name->c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

ScratchFile::~ScratchFile() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    if (!removeAtEnd_.empty()) unlink(removeAtEnd_.c_str());
}

bool ScratchFile::Create(std::string* error) {
    const std::string folder = TemporaryFolder();
    int fd = -1;
    std::string name;
#if defined(__linux__)
    // Reached again through /proc: the file needs no name of its own, and
    // has none to leave behind.
    const bool reopenable = access("/proc/self/fd", X_OK) == 0;
#if defined(O_TMPFILE)
    if (reopenable) fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {
        fd = CreateNamed(folder, &name);
        if (fd >= 0 && reopenable && unlink(name.c_str()) == 0) name.clear();
    }
#else
    fd = CreateNamed(folder, &name);
#endif
    if (fd < 0) {
        *error = std::string("cannot make a temporary copy in ") + folder + ": " + strerror(errno);
        return false;
    }
    handle_ = fd;
    removeAtEnd_ = name;
    path_ = name.empty() ? "/proc/self/fd/" + std::to_string(fd) : name;
    return true;
}

bool ScratchFile::Write(const char* data, size_t length, std::string* error) {
    while (length > 0) {
        ssize_t written = write(static_cast<int>(handle_), data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            *error = std::string("cannot write the temporary copy: ") + strerror(errno);
            return false;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}
