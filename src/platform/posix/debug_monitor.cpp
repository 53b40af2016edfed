// The Linux monitor: binds the user's monitor socket and receives one
// datagram per string, with the sender's credentials.
#include "platform/debug_monitor.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "platform/debug_missed.h"
#include "platform/posix/debug_channel.h"

struct DebugMonitor {
    int fd;
    DebugMissedCounts missed;
};

namespace {

// A socket file whose monitor is alive answers a connect; one left behind
// by a monitor that ended refuses it.
bool Answers(const struct sockaddr_un* address) {
    int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    bool alive = connect(probe, reinterpret_cast<const struct sockaddr*>(address),
                         sizeof *address) == 0;
    close(probe);
    return alive;
}

}  // namespace

uint32_t DebugMonitorOpen(DebugMonitor** monitor, char* error, size_t errorCapacity) {
    *monitor = nullptr;
    char folder[108];
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (!DebugChannelFolder(folder, sizeof folder) ||
        !DebugChannelSocketPathIn(folder, address.sun_path, sizeof address.sun_path)) {
        snprintf(error, errorCapacity, "socket path too long");
        return DEBUG_MONITOR_FAILED;
    }
    int made = mkdir(folder, 0700);
    if (made != 0 && errno == ENOENT) {
        // The channel under the home folder: its .cache may not be there yet.
        char parent[sizeof folder];
        snprintf(parent, sizeof parent, "%s", folder);
        char* slash = strrchr(parent, '/');
        if (slash != nullptr && slash != parent) *slash = '\0';
        mkdir(parent, 0700);
        made = mkdir(folder, 0700);
    }
    if (made != 0 && errno != EEXIST) {
        snprintf(error, errorCapacity, "cannot create %s: %s", folder, strerror(errno));
        return DEBUG_MONITOR_FAILED;
    }
    if (!DebugChannelFolderIsPrivate(folder)) {
        if (strncmp(folder, "/tmp/", 5) == 0) {
            // Only the last place was left, and someone took it first.
            snprintf(error, errorCapacity,
                     "%s is taken (not a folder of yours with mode 0700), so no module can "
                     "reach a monitor: give the modules and the monitor a folder of yours "
                     "with mode 0700 in XDG_RUNTIME_DIR, or a HOME that only you can write, "
                     "or have %s removed",
                     folder, folder);
        } else {
            snprintf(error, errorCapacity, "%s must be a folder of yours with mode 0700", folder);
        }
        return DEBUG_MONITOR_FAILED;
    }
    if (Answers(&address)) {
        snprintf(error, errorCapacity, "another monitor is listening on %s", address.sun_path);
        return DEBUG_MONITOR_BUSY;
    }
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        snprintf(error, errorCapacity, "socket: %s", strerror(errno));
        return DEBUG_MONITOR_FAILED;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    int size = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    unlink(address.sun_path);  // left behind by a monitor that ended
    if (bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
        snprintf(error, errorCapacity, "cannot bind %s: %s", address.sun_path, strerror(errno));
        close(fd);
        return errno == EADDRINUSE ? DEBUG_MONITOR_BUSY : DEBUG_MONITOR_FAILED;
    }
    *monitor = new DebugMonitor{fd, {}};
    return DEBUG_MONITOR_OPENED;
}

namespace {

// One datagram, as it came; -1 when none came within `timeoutMs` (-1: no
// limit).
long ReceiveOne(DebugMonitor* monitor, char* buffer, size_t capacity, uint32_t* sender,
                int timeoutMs) {
    struct pollfd ready = {monitor->fd, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) <= 0) return -1;
    char control[CMSG_SPACE(sizeof(struct ucred))];
    struct iovec vector = {buffer, capacity - 1};
    struct msghdr message;
    memset(&message, 0, sizeof message);
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received = recvmsg(monitor->fd, &message, MSG_DONTWAIT);
    if (received < 0) return -1;
    buffer[received] = '\0';
    *sender = 0;
    for (struct cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
            struct ucred credentials;
            memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
            *sender = static_cast<uint32_t>(credentials.pid);
        }
    }
    return static_cast<long>(strlen(buffer));
}

int64_t NowMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

long DebugMonitorReceive(DebugMonitor* monitor, char* buffer, size_t capacity, uint32_t* sender,
                         uint32_t* missed, uint32_t timeoutMs) {
    const int64_t deadline = NowMs() + timeoutMs;
    return ReceiveWithMissed(&monitor->missed, buffer, sender, missed, [&] {
        int64_t rest = deadline - NowMs();
        int left = timeoutMs == 0 ? -1 : rest > 0 ? static_cast<int>(rest) : 0;
        return ReceiveOne(monitor, buffer, capacity, sender, left);
    });
}

long DebugMonitorReceiveAsSent(DebugMonitor* monitor, char* buffer, size_t capacity,
                               uint32_t* sender, uint32_t timeoutMs) {
    return ReceiveOne(monitor, buffer, capacity, sender,
                      timeoutMs == 0 ? -1 : static_cast<int>(timeoutMs));
}

void DebugMonitorClose(DebugMonitor* monitor) {
    if (monitor == nullptr) return;
    char path[108];
    close(monitor->fd);
    if (DebugChannelSocketPath(path, sizeof path)) unlink(path);
    delete monitor;
}
