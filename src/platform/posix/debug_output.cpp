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

int DebugChannelFolderFor(const char* runtimeVariable, const char* runtimeRoot, uid_t user,
                          char* buffer, size_t capacity) {
    char runUser[256];
    int written;
    if (runtimeVariable != nullptr && runtimeVariable[0] == '/' &&
        DebugChannelFolderIsPrivate(runtimeVariable)) {
        written = snprintf(buffer, capacity, "%s/slotlog", runtimeVariable);
    } else if (snprintf(runUser, sizeof runUser, "%s/%u", runtimeRoot,
                        static_cast<unsigned>(user)) < static_cast<int>(sizeof runUser) &&
               DebugChannelFolderIsPrivate(runUser)) {
        written = snprintf(buffer, capacity, "%s/slotlog", runUser);
    } else {
        written = snprintf(buffer, capacity, "/tmp/slotlog-%u", static_cast<unsigned>(user));
    }
    return written > 0 && static_cast<size_t>(written) < capacity;
}

int DebugChannelFolder(char* buffer, size_t capacity) {
    return DebugChannelFolderFor(getenv("XDG_RUNTIME_DIR"), "/run/user", getuid(), buffer,
                                 capacity);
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
