// Shared blocks on Linux: one POSIX shared memory object of one page per
// user and file identity, "/slotlog-<euid>-<device>-<inode>" (a file of
// /dev/shm). The core's words are at its start; behind them the block
// remembers the file it serves (its identity and a path to it), so that a
// sweep can remove the blocks whose file is gone: a log file removed or
// rotated leaves no block behind for good.
//
// Removing a block that processes still have mapped loses nothing: the
// memory stays theirs until they unmap it, and a writer returns without a
// sync of its own only when a completed sync recorded in the block its
// ticket came from covers its writes. Writers of one file with two blocks
// (one removed and made again) are two groups that each sync for
// themselves: slower, never less durable.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "platform/platform.h"
#include "platform/posix/tracked_files.h"
#include "platform/shared_block_table.h"

namespace {

const size_t kMapping = 4096;
const char kFolder[] = "/dev/shm";

// Where a path names a file: the mount namespace and the root folder of the
// process that took it. A sweep judges only paths taken where it runs.
struct View {
    uint64_t mountNamespace;
    uint64_t rootDevice;
    uint64_t rootInode;
};

enum : uint32_t {
    IDENTITY_NONE = 0,     // a block being made, or made by an older writer
    IDENTITY_WRITING = 1,  // its maker writes the fields
    IDENTITY_WRITTEN = 2,  // the fields hold, and never change again
};

// The platform's part of a block, behind the core's words.
struct BlockIdentity {
    std::atomic<uint32_t> state;
    // The system's boot clock in minutes when a process last used the
    // block: a block that no sweep can judge by its path goes once nobody
    // has used it for a day.
    std::atomic<uint32_t> usedMinute;
    uint64_t device;
    uint64_t inode;
    View view;
    uint32_t pathLength;  // 0: the path did not fit
    char path[kMapping - PLATFORM_SHARED_BLOCK_SIZE - 64];
};
static_assert(PLATFORM_SHARED_BLOCK_SIZE + sizeof(BlockIdentity) <= kMapping,
              "the block's identity does not fit in its page");

BlockIdentity* IdentityOf(void* block) {
    return reinterpret_cast<BlockIdentity*>(static_cast<char*>(block) + PLATFORM_SHARED_BLOCK_SIZE);
}

const BlockIdentity* IdentityOf(const void* block) {
    return reinterpret_cast<const BlockIdentity*>(static_cast<const char*>(block) +
                                                  PLATFORM_SHARED_BLOCK_SIZE);
}

View CurrentView() {
    View view = {0, 0, 0};
    struct stat status;
    if (stat("/proc/self/ns/mnt", &status) == 0) view.mountNamespace = status.st_ino;
    if (stat("/", &status) == 0) {
        view.rootDevice = status.st_dev;
        view.rootInode = status.st_ino;
    }
    return view;
}

bool SameView(const View& a, const View& b) {
    return a.mountNamespace == b.mountNamespace && a.rootDevice == b.rootDevice &&
           a.rootInode == b.rootInode;
}

uint32_t BootMinute() {
    struct timespec now;
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0;
    return static_cast<uint32_t>(now.tv_sec / 60);
}

// The path as it is from the root: a relative one behind the current folder.
uint32_t WholePath(const char* path, char* buffer, size_t capacity) {
    size_t length = strlen(path);
    size_t at = 0;
    if (path[0] != '/') {
        if (getcwd(buffer, capacity) == nullptr) return 0;
        at = strlen(buffer);
        if (at + 1 >= capacity) return 0;
        if (at == 0 || buffer[at - 1] != '/') buffer[at++] = '/';
    }
    if (at + length >= capacity) return 0;
    memcpy(buffer + at, path, length + 1);
    return static_cast<uint32_t>(at + length);
}

// The first process to map a block that has no identity yet gives it one.
void NoteIdentity(void* block, uint64_t device, uint64_t inode, const char* path) {
    BlockIdentity* identity = IdentityOf(block);
    uint32_t none = IDENTITY_NONE;
    if (identity->state.load(std::memory_order_acquire) != IDENTITY_NONE ||
        !identity->state.compare_exchange_strong(none, IDENTITY_WRITING,
                                                 std::memory_order_acq_rel)) {
        return;
    }
    identity->device = device;
    identity->inode = inode;
    identity->view = CurrentView();
    identity->pathLength =
        path != nullptr ? WholePath(path, identity->path, sizeof identity->path) : 0;
    identity->state.store(IDENTITY_WRITTEN, std::memory_order_release);
}

void StampUse(void* block) {
    BlockIdentity* identity = IdentityOf(block);
    uint32_t minute = BootMinute();
    if (identity->usedMinute.load(std::memory_order_relaxed) != minute) {
        identity->usedMinute.store(minute, std::memory_order_relaxed);
    }
}

int NameOf(uint64_t device, uint64_t inode, char* name, size_t capacity) {
    int written =
        snprintf(name, capacity, "/slotlog-%u-%llx-%llx", static_cast<unsigned>(geteuid()),
                 static_cast<unsigned long long>(device), static_cast<unsigned long long>(inode));
    return written > 0 && static_cast<size_t>(written) < capacity;
}

// What a block's identity says of its file, as seen from `view`.
enum FileVerdict { FILE_THERE, FILE_GONE, FILE_UNKNOWN };

FileVerdict JudgeFile(const BlockIdentity* identity, const View& view) {
    if (identity->state.load(std::memory_order_acquire) != IDENTITY_WRITTEN) return FILE_UNKNOWN;
    size_t length = identity->pathLength;
    if (length == 0 || length >= sizeof identity->path || identity->path[length] != '\0' ||
        !SameView(identity->view, view)) {
        return FILE_UNKNOWN;
    }
    struct stat file;
    if (stat(identity->path, &file) == 0) {
        return static_cast<uint64_t>(file.st_dev) == identity->device &&
                       static_cast<uint64_t>(file.st_ino) == identity->inode
                   ? FILE_THERE
                   : FILE_GONE;
    }
    return errno == ENOENT || errno == ENOTDIR ? FILE_GONE : FILE_UNKNOWN;
}

// Only a block of this user's that nobody else may write is trusted to say
// which lines are on the disk, or removed.
bool Trusted(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Removes the object at `name` if it is still the one `status` describes:
// one made again under its name since stays.
void RemoveIfStill(int folder, const char* name, const struct stat& status) {
    struct stat named;
    if (fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == status.st_dev && named.st_ino == status.st_ino) {
        unlinkat(folder, name, 0);
    }
}

// Maps the block named for the file. A block whose identity names a file
// that is gone was left by a file whose inode number this file has now: it
// is removed and made afresh, so that it names this one.
void* MapSharedBlock(uint64_t device, uint64_t inode) {
    char name[96];
    if (!NameOf(device, inode, name, sizeof name)) return nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = shm_open(name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return nullptr;
        struct stat status;
        void* memory = nullptr;
        if (fstat(fd, &status) == 0 && Trusted(status) &&
            (status.st_size >= static_cast<off_t>(kMapping) || ftruncate(fd, kMapping) == 0)) {
            memory = mmap(nullptr, kMapping, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (memory == MAP_FAILED) memory = nullptr;
        }
        close(fd);
        if (memory == nullptr || attempt == 1 ||
            JudgeFile(IdentityOf(memory), CurrentView()) != FILE_GONE) {
            return memory;
        }
        munmap(memory, kMapping);
        int folder = open(kFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return nullptr;
        RemoveIfStill(folder, name + 1, status);
        close(folder);
    }
    return nullptr;
}

void Unmap(void* memory, void*) { munmap(memory, kMapping); }

// ---------------------------------------------------------------------------
// The sweep.

// Blocks looked at in one sweep, and names of the folder read at most.
const uint32_t kSweepBlocks = 64;
const uint32_t kSweepNames = 1u << 16;
const uint64_t kSweepEveryUs = 60ull * 1000 * 1000;
// A block is given its identity within moments of being made: one without
// after a minute was left by a maker that ended first, or by a writer of an
// older version.
const int64_t kNamelessSeconds = 60;
const uint32_t kUnusedMinutes = 24 * 60;

std::atomic<uint32_t> g_sweepDue{1};
std::atomic<uint64_t> g_lastSweepUs{0};
// The fork generation of the process whose thread sweeps; 0 when none does.
std::atomic<uint32_t> g_sweeper{0};
// Where among this user's blocks the process's next sweep begins.
uint32_t g_sweepCursor = 0;

struct SweepContext {
    int folder;
    const char* prefix;
    size_t prefixLength;
    View view;
    int64_t nowSeconds;
    uint32_t minute;
};

// Calls `visit` with each name of the folder that starts with the prefix,
// and its place among them; gives how many there were.
template <typename Visit>
uint32_t ForEachBlockName(const SweepContext& sweep, Visit visit) {
    if (lseek(sweep.folder, 0, SEEK_SET) != 0) return 0;
    char entries[8192];
    uint32_t names = 0, found = 0;
    for (;;) {
        ssize_t got = getdents64(sweep.folder, entries, sizeof entries);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(entries + at);
            at += entry->d_reclen;
            if (++names > kSweepNames) return found;
            if (strncmp(entry->d_name, sweep.prefix, sweep.prefixLength) != 0) continue;
            visit(entry->d_name, found);
            ++found;
        }
    }
    return found;
}

// Whether the file the block remembers is gone, or another file now.
bool Stale(const BlockIdentity* identity, const struct stat& block, const SweepContext& sweep) {
    if (identity == nullptr ||
        identity->state.load(std::memory_order_acquire) != IDENTITY_WRITTEN) {
        return sweep.nowSeconds - static_cast<int64_t>(block.st_ctim.tv_sec) > kNamelessSeconds;
    }
    FileVerdict verdict = JudgeFile(identity, sweep.view);
    if (verdict != FILE_UNKNOWN) return verdict == FILE_GONE;
    // A path of another view, or one that cannot be looked at from here.
    return sweep.minute - identity->usedMinute.load(std::memory_order_relaxed) > kUnusedMinutes;
}

void Examine(const SweepContext& sweep, const char* name) {
    int fd = openat(sweep.folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct stat status;
    if (fstat(fd, &status) != 0 || !Trusted(status)) {
        close(fd);
        return;
    }
    void* memory = MAP_FAILED;
    if (status.st_size >= static_cast<off_t>(kMapping)) {
        memory = mmap(nullptr, kMapping, PROT_READ, MAP_SHARED, fd, 0);
    }
    const BlockIdentity* identity =
        memory != MAP_FAILED ? IdentityOf(static_cast<const void*>(memory)) : nullptr;
    bool stale = Stale(identity, status, sweep);
    if (memory != MAP_FAILED) munmap(memory, kMapping);
    if (stale) RemoveIfStill(sweep.folder, name, status);
    close(fd);
}

void Sweep() {
    int folder = open(kFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    char prefix[32];
    snprintf(prefix, sizeof prefix, "slotlog-%u-", static_cast<unsigned>(geteuid()));
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    SweepContext sweep = {folder, prefix, strlen(prefix), CurrentView(),
                          static_cast<int64_t>(now.tv_sec), BootMinute()};
    uint32_t count = ForEachBlockName(sweep, [](const char*, uint32_t) {});
    if (count > 0) {
        // Processes begin at different places, and each goes on from where
        // its last sweep ended: many sweeps see every block.
        if (g_sweepCursor == 0) {
            g_sweepCursor = PlatformProcessId() * 2654435761u ^ static_cast<uint32_t>(now.tv_nsec);
        }
        const uint32_t start = g_sweepCursor % count;
        g_sweepCursor = start + kSweepBlocks;
        if (g_sweepCursor == 0) g_sweepCursor = 1;
        ForEachBlockName(sweep, [&](const char* name, uint32_t place) {
            if ((place + count - start) % count < kSweepBlocks) Examine(sweep, name);
        });
    }
    close(folder);
}

void NoteMappedAnew() {
    uint64_t last = g_lastSweepUs.load(std::memory_order_relaxed);
    if (last == 0 || PlatformMonotonicMicroseconds() - last >= kSweepEveryUs) {
        g_sweepDue.store(1, std::memory_order_relaxed);
    }
}

}  // namespace

void* PlatformFileSharedBlock(PlatformFile file, const char* path) {
    SharedBlockKey key;
    if (!TrackedFileIdentity(file, &key.volume, &key.index)) return nullptr;
    void* memory = HoldSharedBlock(key);
    if (memory == nullptr) {
        memory = MapSharedBlock(key.volume, key.index);
        if (memory == nullptr) return nullptr;
        NoteIdentity(memory, key.volume, key.index, path);
        NoteMappedAnew();
        if (!KeepSharedBlock(key, memory, nullptr, Unmap)) {
            // Every block the process keeps is in use at this moment.
            munmap(memory, kMapping);
            return nullptr;
        }
    }
    StampUse(memory);
    return memory;
}

void PlatformReleaseSharedBlock(void* block) { LetGoSharedBlock(block); }

void PlatformSweepSharedBlocks(void) {
    if (g_sweepDue.load(std::memory_order_relaxed) == 0) return;
    // One thread of the process sweeps; a value left by a thread of the
    // process this one was forked from counts as nobody.
    const uint32_t self = PlatformForkGeneration();
    uint32_t sweeper = g_sweeper.load();
    if (sweeper == self || !g_sweeper.compare_exchange_strong(sweeper, self)) return;
    if (g_sweepDue.exchange(0) != 0) {
        g_lastSweepUs.store(PlatformMonotonicMicroseconds(), std::memory_order_relaxed);
        Sweep();
    }
    g_sweeper.store(0);
}
