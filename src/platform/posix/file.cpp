// Files, folders, header-block locks and path conventions on Linux.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

int Descriptor(PlatformFile file) { return static_cast<int>(file); }

uint32_t Open(const char* path, uint32_t mode, PlatformFile* file) {
    // O_DSYNC: the data is on the disk when write returns. O_NONBLOCK only
    // for the open, so that a FIFO at the path cannot hold it up.
    int flags = O_RDWR | O_DSYNC | O_CLOEXEC | O_NONBLOCK;
    if (mode == PLATFORM_CREATE_NEW) flags |= O_CREAT | O_EXCL;
    if (mode == PLATFORM_TRUNCATE_EXISTING) flags |= O_TRUNC;
    int fd;
    do {
        fd = open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == EEXIST ? PLATFORM_OPEN_EXISTS : PLATFORM_OPEN_ERROR;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return PLATFORM_OPEN_NOT_A_FILE;
    }
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return PLATFORM_OPEN_ERROR;
    }
    *file = fd;
    return PLATFORM_OPENED;
}

void Close(PlatformFile file) { close(Descriptor(file)); }

int Seek(PlatformFile file, uint32_t offset) {
    return lseek(Descriptor(file), static_cast<off_t>(offset), SEEK_SET) ==
           static_cast<off_t>(offset);
}

int Read(PlatformFile file, void* buffer, uint32_t count, uint32_t* done) {
    char* at = static_cast<char*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        ssize_t got = read(Descriptor(file), at + total, count - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return 0;
        if (got == 0) break;  // end of file
        total += static_cast<uint32_t>(got);
    }
    *done = total;
    return 1;
}

int Write(PlatformFile file, const void* buffer, uint32_t count) {
    const char* at = static_cast<const char*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        ssize_t put = write(Descriptor(file), at + total, count - total);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return 0;
        total += static_cast<uint32_t>(put);
    }
    return 1;
}

int Truncate(PlatformFile file) { return ftruncate(Descriptor(file), 0) == 0; }

int Size(PlatformFile file, uint64_t* size) {
    struct stat status;
    if (fstat(Descriptor(file), &status) != 0) return 0;
    *size = static_cast<uint64_t>(status.st_size);
    return 1;
}

// Open-file-description locks: unlike classic record locks they conflict
// between two descriptors of one process, and closing another descriptor of
// the same file does not drop them.
int SetLock(PlatformFile file, short type, uint32_t offset, uint32_t length) {
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = static_cast<off_t>(length);
    range.l_pid = 0;
    int result;
    do {
        result = fcntl(Descriptor(file), F_OFD_SETLK, &range);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

int Lock(PlatformFile file, uint32_t offset, uint32_t length) {
    return SetLock(file, F_WRLCK, offset, length);
}

int Unlock(PlatformFile file, uint32_t offset, uint32_t length) {
    return SetLock(file, F_UNLCK, offset, length);
}

uint32_t PathState(const char* path) {
    struct stat status;
    if (stat(path, &status) == 0) return PLATFORM_PATH_EXISTS;
    return errno == ENOENT ? PLATFORM_PATH_MISSING : PLATFORM_PATH_ERROR;
}

int CreateFolder(const char* path) { return mkdir(path, 0777) == 0; }

// Linux has no byte-range lock wait with a time limit (F_OFD_SETLKW waits
// for good), so the caller polls.
uint32_t WaitLock(PlatformFile, uint32_t, uint32_t, uint32_t) { return PLATFORM_LOCK_NO_QUEUE; }

const PlatformFileApi kFileApi = {Open, Close,  Seek,      Read,         Write,   Truncate,
                                  Size, Lock,   Unlock,    PathState,    CreateFolder,
                                  WaitLock};

}  // namespace

const PlatformFileApi* PlatformDefaultFileApi(void) { return &kFileApi; }

char PlatformPathSeparator(void) { return '/'; }

int PlatformIsFolderSeparator(char c) { return c == '/'; }

uint32_t PlatformFolderPartLength(const char* path, uint32_t length) {
    uint32_t folder = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (path[i] == '/') folder = i + 1;
    }
    return folder;
}

// A path from the root starts at its first folder: the root itself is never
// visited.
uint32_t PlatformFolderWalkStart(const char* folder, uint32_t length) {
    uint32_t start = 0;
    while (start < length && folder[start] == '/') ++start;
    while (start < length && folder[start] != '/') ++start;
    return start;
}
