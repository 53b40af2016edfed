#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>

#include "platform/platform.h"
#include "platform/posix/debug_channel.h"

int DebugChannelFolderIsPrivate(const char* folder) {
    struct stat status;
    if (lstat(folder, &status) != 0) return 0;
    if (!S_ISDIR(status.st_mode)) return 0;
    if (status.st_uid != getuid()) return 0;
    return (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// A folder of `user`'s that nobody else may write to; `missingIsFine`
// accepts a path where nothing is yet (the monitor creates it).
static bool OnlyUserWrites(const char* folder, uid_t user, bool missingIsFine) {
    struct stat status;
    if (stat(folder, &status) != 0) return missingIsFine && errno == ENOENT;
    return S_ISDIR(status.st_mode) && status.st_uid == user &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int DebugChannelFolderFor(const char* runtimeVariable, const char* runtimeRoot,
                          const char* home, uid_t user, char* buffer, size_t capacity) {
    char runUser[256];
    char cache[256];
    int written;
    const size_t socketRoom = sizeof(sockaddr_un::sun_path) - sizeof "/slotlog/debug.sock";
    if (runtimeVariable != nullptr && runtimeVariable[0] == '/' &&
        DebugChannelFolderIsPrivate(runtimeVariable)) {
        written = snprintf(buffer, capacity, "%s/slotlog", runtimeVariable);
    } else if (snprintf(runUser, sizeof runUser, "%s/%u", runtimeRoot,
                        static_cast<unsigned>(user)) < static_cast<int>(sizeof runUser) &&
               DebugChannelFolderIsPrivate(runUser)) {
        written = snprintf(buffer, capacity, "%s/slotlog", runUser);
    } else if (home != nullptr && home[0] == '/' && strlen(home) + strlen("/.cache") <= socketRoom &&
               snprintf(cache, sizeof cache, "%s/.cache", home) < static_cast<int>(sizeof cache) &&
               OnlyUserWrites(home, user, false) && OnlyUserWrites(cache, user, true)) {
        // Without a runtime folder (daemons, cron, su shells) the user's
        // cache folder, which no other user can take first.
        written = snprintf(buffer, capacity, "%s/slotlog", cache);
    } else {
        written = snprintf(buffer, capacity, "/tmp/slotlog-%u", static_cast<unsigned>(user));
    }
    return written > 0 && static_cast<size_t>(written) < capacity;
}

int DebugChannelFolder(char* buffer, size_t capacity) {
    return DebugChannelFolderFor(getenv("XDG_RUNTIME_DIR"), "/run/user", getenv("HOME"), getuid(),
                                 buffer, capacity);
}

int DebugChannelSocketPathIn(const char* folder, char* buffer, size_t capacity) {
    int written = snprintf(buffer, capacity, "%s/debug.sock", folder);
    return written > 0 && static_cast<size_t>(written) < capacity;
}

int DebugChannelSocketPath(char* buffer, size_t capacity) {
    char folder[256];
    return DebugChannelFolder(folder, sizeof folder) &&
           DebugChannelSocketPathIn(folder, buffer, capacity);
}

namespace {

// One unbound datagram socket, made at the first send and kept.
std::atomic<int> g_socket{-1};

// A monitor whose queue is full makes the sender wait, as a Windows debugger
// does, but never for long: long enough for a monitor that is only busy
// (scheduled out, writing to a slow terminal) to drain its queue, short
// enough that one that stopped reading costs a process a quarter second
// once (see g_monitorStalled). With no monitor at all the send fails at once.
const int kSendWaitMs = 250;

// Set by a send that ran out of time: the monitor has stopped reading. Until
// a send gets through again nobody in this process waits for it, and the
// strings it would not take are dropped.
std::atomic<bool> g_monitorStalled{false};

int SenderSocket() {
    int fd = g_socket.load(std::memory_order_acquire);
    if (fd >= 0) return fd;
    int created = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (created < 0) return -1;
    struct timeval wait = {0, kSendWaitMs * 1000};
    setsockopt(created, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    int expected = -1;
    if (!g_socket.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) {
        close(created);
        return expected;
    }
    return created;
}

}  // namespace

void PlatformDebugOutput(const char* text) {
    if (text == nullptr) return;
    const int saved = errno;  // a dropped string must leave no trace, errno included
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    char folder[sizeof address.sun_path];
    int fd = -1;
    if (DebugChannelFolder(folder, sizeof folder) &&
        DebugChannelSocketPathIn(folder, address.sun_path, sizeof address.sun_path) &&
        DebugChannelFolderIsPrivate(folder)) {
        fd = SenderSocket();
    }
    if (fd < 0) {
        errno = saved;
        return;
    }
    int flags = MSG_NOSIGNAL;
    if (g_monitorStalled.load(std::memory_order_relaxed)) flags |= MSG_DONTWAIT;
    ssize_t sent = sendto(fd, text, strlen(text), flags,
                          reinterpret_cast<const struct sockaddr*>(&address), sizeof address);
    if (sent >= 0) {
        g_monitorStalled.store(false, std::memory_order_relaxed);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        g_monitorStalled.store(true, std::memory_order_relaxed);
    }
    errno = saved;
}
