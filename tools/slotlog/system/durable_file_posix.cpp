// Replacing and reading small files on POSIX systems: mkstemp, write,
// fsync, rename, fsync the folder; reads that neither follow a link nor
// wait on a FIFO.
#include "system/durable_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const std::string& contents) {
    const char* data = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        ssize_t written = write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// The rename itself reaches the disk only with its folder.
bool SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot
    close(fd);
    return ok;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, const std::string& contents,
                         std::string* error) {
    // mkstemp creates with O_CREAT|O_EXCL, mode 0600: a link or file of
    // that name makes it draw another name, never open what is there.
    std::string pattern = path + ".XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = FolderOf(path) + ": cannot create a temporary file: " + strerror(errno);
        return false;
    }
    bool ok = WriteAll(fd, contents) && fsync(fd) == 0;
    int code = errno;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temporary.data(), path.c_str()) == 0) {
        if (SyncFolder(FolderOf(path))) return true;
        *error = FolderOf(path) + ": " + strerror(errno);
        return false;
    }
    if (ok) code = errno;
    *error = path + ": " + strerror(code);
    unlink(temporary.data());
    return false;
}

SmallFileRead ReadSmallFile(const std::string& path, size_t largest, std::string* contents,
                            std::string* error) {
    // O_NONBLOCK: opening a FIFO would wait for a writer for good.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return SmallFileRead::Missing;
        *error = errno == ELOOP ? "cannot read " + path + ": it is a symbolic link"
                                : "cannot read " + path + ": " + strerror(errno);
        return SmallFileRead::Failed;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        *error = "cannot read " + path + ": " + strerror(errno);
        close(fd);
        return SmallFileRead::Failed;
    }
    if (!S_ISREG(status.st_mode)) {
        *error = "cannot read " + path + ": it is not a regular file";
        close(fd);
        return SmallFileRead::Failed;
    }
    contents->clear();
    char buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = "cannot read " + path + ": " + strerror(errno);
            close(fd);
            return SmallFileRead::Failed;
        }
        if (got == 0) break;
        contents->append(buffer, static_cast<size_t>(got));
        if (contents->size() > largest) {
            *error = "cannot read " + path + ": it is larger than " + std::to_string(largest) +
                     " bytes";
            close(fd);
            return SmallFileRead::Failed;
        }
    }
    close(fd);
    return SmallFileRead::Read;
}
