// Files, folders, header-block locks and path conventions on Linux.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "platform/platform.h"
#include "platform/posix/fork_guards.h"
#include "platform/posix/tracked_files.h"

namespace {

int Descriptor(PlatformFile file) { return static_cast<int>(file); }

// Which thread holds each descriptor below kTrackedFiles open (0: none),
// for CloseInheritedLogFiles; a descriptor number above the range (a
// process with very many files open) goes untracked. Opening with its
// mark, and closing with its mark, pass a gate that a fork shuts: fork
// copies the descriptor table and the memory at two different moments, and
// only with no open or close in between do the child's marks name exactly
// the descriptors it inherited.
//
// Each thread in the gate holds a seat with its own id, taken and given
// back in one atomic step, so that a fork from a signal handler that
// interrupted its thread inside the gate knows that seat for its own and
// does not wait for it.
const int kTrackedFiles = 4096;
const unsigned kGateSeats = 64;  // EnterGate's spread gives 6 bits
std::atomic<pthread_t> g_open[kTrackedFiles];
std::atomic<pthread_t> g_gateSeats[kGateSeats];
std::atomic<bool> g_gateShut{false};
// The forking thread, from before the fork until the child has closed.
pthread_t g_forker;
// Counts the forks this process came out of as the child. An open that a
// fork interrupted sees it change and gives up the descriptor it got.
std::atomic<uint32_t> g_childOfForks{0};

const pthread_t kNobody = pthread_t();

bool TakeSeat(unsigned seat, pthread_t self) {
    pthread_t empty = kNobody;
    return g_gateSeats[seat].compare_exchange_strong(empty, self, std::memory_order_seq_cst);
}

// Returns the seat taken.
unsigned EnterGate() {
    pthread_t self = pthread_self();
    // Threads' ids lie far apart at regular steps: spread them over the seats.
    unsigned seat = static_cast<unsigned>(
        (static_cast<uint64_t>(self) * 0x9e3779b97f4a7c15ull) >> 58);  // 64 seats
    for (;;) {
        while (!TakeSeat(seat, self)) {
            seat = (seat + 1) % kGateSeats;
            if (seat == 0) sched_yield();  // every seat taken: a very busy process
        }
        if (!g_gateShut.load(std::memory_order_seq_cst)) return seat;
        g_gateSeats[seat].store(kNobody, std::memory_order_seq_cst);
        while (g_gateShut.load(std::memory_order_acquire)) sched_yield();
    }
}

void LeaveGate(unsigned seat) { g_gateSeats[seat].store(kNobody, std::memory_order_release); }

void MarkOpen(int fd, bool open) {
    if (fd >= 0 && fd < kTrackedFiles) {
        g_open[fd].store(open ? pthread_self() : kNobody, std::memory_order_relaxed);
    }
}

void Close(PlatformFile file);

// The identity of each tracked descriptor's file, taken at its open, for
// TrackedFileIdentity.
struct FileIdentity {
    std::atomic<uint64_t> device, inode;
};
FileIdentity g_identity[kTrackedFiles];

uint32_t Open(const char* path, uint32_t mode, PlatformFile* file) {
    // O_DSYNC: the data is on the disk when write returns, unless the
    // caller syncs for itself. O_NONBLOCK so that a FIFO at the path cannot
    // hold the open up; on a regular file it changes nothing, so it stays.
    int flags = O_RDWR | O_CLOEXEC | O_NONBLOCK;
    if ((mode & PLATFORM_OPEN_UNSYNCED) == 0) flags |= O_DSYNC;
    mode &= ~static_cast<uint32_t>(PLATFORM_OPEN_UNSYNCED);
    if (mode == PLATFORM_CREATE_NEW) flags |= O_CREAT | O_EXCL;
    if (mode == PLATFORM_TRUNCATE_EXISTING) flags |= O_TRUNC;
    int fd;
    uint32_t forks = g_childOfForks.load(std::memory_order_seq_cst);
    unsigned seat = EnterGate();
    do {
        fd = open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    int error = errno;
    MarkOpen(fd, true);
    LeaveGate(seat);
    if (fd >= 0 && g_childOfForks.load(std::memory_order_seq_cst) != forks) {
        // A signal handler forked in the middle, and this is the child: the
        // descriptor shares its lock with the parent's.
        Close(fd);
        return PLATFORM_OPEN_ERROR;
    }
    if (fd < 0) return error == EEXIST ? PLATFORM_OPEN_EXISTS : PLATFORM_OPEN_ERROR;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        Close(fd);
        return PLATFORM_OPEN_NOT_A_FILE;
    }
    if (fd < kTrackedFiles) {
        g_identity[fd].device.store(static_cast<uint64_t>(status.st_dev), std::memory_order_relaxed);
        g_identity[fd].inode.store(static_cast<uint64_t>(status.st_ino), std::memory_order_relaxed);
    }
    *file = fd;
    return PLATFORM_OPENED;
}

void Close(PlatformFile file) {
    unsigned seat = EnterGate();
    MarkOpen(Descriptor(file), false);
    close(Descriptor(file));
    LeaveGate(seat);
}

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
int LockCall(PlatformFile file, int command, struct flock* range, short type, uint32_t offset,
             uint32_t length) {
    *range = {};
    range->l_type = type;
    range->l_whence = SEEK_SET;
    range->l_start = static_cast<off_t>(offset);
    range->l_len = static_cast<off_t>(length);
    range->l_pid = 0;
    int result;
    do {
        result = fcntl(Descriptor(file), command, range);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

int SetLock(PlatformFile file, short type, uint32_t offset, uint32_t length) {
    struct flock range;
    return LockCall(file, F_OFD_SETLK, &range, type, offset, length);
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

uint32_t OpenRead(const char* path, PlatformFile* file) {
    // Non-blocking, so that a FIFO of that name cannot stall the open.
    int fd;
    do {
        fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return PLATFORM_READ_MISSING;
        if (errno == EACCES || errno == EPERM) return PLATFORM_READ_DENIED;
        if (errno == ENAMETOOLONG) return PLATFORM_READ_TOO_LONG;
        return PLATFORM_READ_ERROR;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return PLATFORM_READ_NOT_FILE;
    }
    *file = fd;
    return PLATFORM_READ_OPENED;
}

uint32_t LockShared(PlatformFile file, uint32_t offset, uint32_t length) {
    if (SetLock(file, F_RDLCK, offset, length)) return PLATFORM_LOCK_TAKEN;
    return errno == EAGAIN || errno == EACCES ? PLATFORM_LOCK_BUSY : PLATFORM_LOCK_UNSUPPORTED;
}

int ReadAt(PlatformFile file, uint64_t offset, void* buffer, uint32_t count, uint32_t* done) {
    char* at = static_cast<char*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        ssize_t got = pread(Descriptor(file), at + total, count - total,
                            static_cast<off_t>(offset + total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return 0;
        if (got == 0) break;  // end of file
        total += static_cast<uint32_t>(got);
    }
    *done = total;
    return 1;
}

uint32_t WriteAt(PlatformFile file, uint64_t offset, const void* buffer, uint32_t count,
                 uint32_t* done) {
    const char* at = static_cast<const char*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        ssize_t put = pwrite(Descriptor(file), at + total, count - total,
                             static_cast<off_t>(offset + total));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            *done = total;
            return total == 0 && put < 0 && errno == EINVAL ? PLATFORM_WRITE_NOT_POSITIONED
                                                             : PLATFORM_WRITE_FAILED;
        }
        total += static_cast<uint32_t>(put);
    }
    *done = total;
    return PLATFORM_WRITE_DONE;
}

int Sync(PlatformFile file) {
    int result;
    do {
        result = fdatasync(Descriptor(file));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

uint32_t LockTest(PlatformFile file, uint32_t offset, uint32_t length) {
    // A shared lock of our own would conflict only with an exclusive one:
    // the system names such a lock, or says there is none.
    struct flock range;
    if (!LockCall(file, F_OFD_GETLK, &range, F_RDLCK, offset, length)) {
        return PLATFORM_LOCK_UNSUPPORTED;
    }
    return range.l_type == F_UNLCK ? PLATFORM_LOCK_TAKEN : PLATFORM_LOCK_BUSY;
}

const PlatformFileApi kFileApi = {Open,      Close,        Seek,     Read,       Write,
                                  Truncate,  Size,         Lock,     Unlock,     PathState,
                                  CreateFolder, OpenRead,  LockShared, ReadAt,   WriteAt,
                                  Sync,      LockTest};

}  // namespace

const PlatformFileApi* PlatformDefaultFileApi(void) { return &kFileApi; }

int TrackedFileIdentity(PlatformFile file, uint64_t* device, uint64_t* inode) {
    int fd = Descriptor(file);
    if (fd < 0 || fd >= kTrackedFiles) return 0;
    *device = g_identity[fd].device.load(std::memory_order_relaxed);
    *inode = g_identity[fd].inode.load(std::memory_order_relaxed);
    return *inode != 0;
}

int ShutFileGateForFork(int (*giveUp)(void)) {
    pthread_t self = pthread_self();
    g_forker = self;
    g_gateShut.store(true, std::memory_order_seq_cst);
    for (unsigned seat = 0; seat < kGateSeats; ++seat) {
        for (;;) {
            pthread_t holder = g_gateSeats[seat].load(std::memory_order_seq_cst);
            if (holder == kNobody || pthread_equal(holder, self)) break;
            if (giveUp()) {
                OpenFileGateAfterFork();
                return 0;
            }
            sched_yield();
        }
    }
    return 1;
}

void OpenFileGateAfterFork(void) { g_gateShut.store(false, std::memory_order_release); }

void CloseInheritedLogFiles(void) {
    g_childOfForks.fetch_add(1, std::memory_order_seq_cst);
    // The forking thread is in the child too, in the middle of a call when a
    // signal handler forked: its descriptor shares the parent's open file,
    // and with it the header lock, so the call must not write through it.
    // It gets a descriptor of the same number that fails every read, write
    // and lock, and closes that itself when its call goes on.
    for (int fd = 0; fd < kTrackedFiles; ++fd) {
        pthread_t holder = g_open[fd].load(std::memory_order_relaxed);
        if (holder == kNobody) continue;
        if (!pthread_equal(holder, g_forker)) {
            g_open[fd].store(kNobody, std::memory_order_relaxed);
            close(fd);
            continue;
        }
        int inert = open("/", O_PATH | O_CLOEXEC);
        if (inert >= 0) {
            dup3(inert, fd, O_CLOEXEC);
            close(inert);
        }
    }
    // A thread that was only passing by when the gate shut is not here.
    for (unsigned seat = 0; seat < kGateSeats; ++seat) {
        if (!pthread_equal(g_gateSeats[seat].load(std::memory_order_relaxed), g_forker)) {
            g_gateSeats[seat].store(kNobody, std::memory_order_relaxed);
        }
    }
    OpenFileGateAfterFork();
}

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

// Names are bytes here: nothing to change.
void PlatformUseUtf8Names(void) {}
