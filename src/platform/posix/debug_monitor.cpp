#include "platform/posix/debug_monitor.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/posix/debug_channel.h"

int DebugMonitorBind(int timeoutMs, char* error, size_t errorCapacity) {
    char folder[108];
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (!DebugChannelFolder(folder, sizeof folder) ||
        !DebugChannelSocketPath(address.sun_path, sizeof address.sun_path)) {
        snprintf(error, errorCapacity, "socket path too long");
        return -1;
    }
    if (mkdir(folder, 0700) != 0 && errno != EEXIST) {
        snprintf(error, errorCapacity, "cannot create %s: %s", folder, strerror(errno));
        return -1;
    }
    if (!DebugChannelFolderIsPrivate(folder)) {
        snprintf(error, errorCapacity, "%s must be a folder of yours with mode 0700", folder);
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        snprintf(error, errorCapacity, "socket: %s", strerror(errno));
        return -1;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    int size = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (timeoutMs > 0) {
        struct timeval timeout = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    unlink(address.sun_path);
    if (bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
        snprintf(error, errorCapacity, "cannot bind %s: %s", address.sun_path, strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

ssize_t DebugMonitorReceive(int fd, char* buffer, size_t capacity, pid_t* sender) {
    char control[CMSG_SPACE(sizeof(struct ucred))];
    struct iovec vector = {buffer, capacity - 1};
    struct msghdr message;
    memset(&message, 0, sizeof message);
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received = recvmsg(fd, &message, 0);
    if (received < 0) return -1;
    buffer[received] = '\0';
    *sender = -1;
    for (struct cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
            struct ucred credentials;
            memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
            *sender = credentials.pid;
        }
    }
    return received;
}

void DebugMonitorClose(int fd) {
    char path[108];
    close(fd);
    if (DebugChannelSocketPath(path, sizeof path)) unlink(path);
}
