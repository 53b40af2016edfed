// Replacing a file on POSIX systems: write, fsync, rename.
#include "system/durable_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

bool ReplaceFileContents(const std::string& path, const std::string& contents,
                         std::string* error) {
    std::string temporary = path + ".tmp";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = temporary + ": " + strerror(errno);
        return false;
    }
    const char* data = contents.data();
    size_t left = contents.size();
    bool ok = true;
    while (ok && left > 0) {
        ssize_t written = write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        ok = written > 0;
        if (ok) {
            data += written;
            left -= static_cast<size_t>(written);
        }
    }
    ok = ok && fsync(fd) == 0;
    int code = errno;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temporary.c_str(), path.c_str()) == 0) return true;
    if (ok) code = errno;
    *error = path + ": " + strerror(code);
    unlink(temporary.c_str());
    return false;
}
