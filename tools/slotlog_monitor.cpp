// slotlog-monitor: shows what slotlog sends to the debugger output on Linux,
// as a debug-output viewer does on Windows. It binds the calling user's
// monitor socket and prints each string with the sender's process id.
//
//   slotlog-monitor [--pid N]
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/posix/debug_channel.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

int Usage() {
    fprintf(stderr, "usage: slotlog-monitor [--pid N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long onlyPid = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--pid") == 0 && i + 1 < argc) {
            onlyPid = strtol(argv[++i], nullptr, 10);
        } else {
            return Usage();
        }
    }

    char folder[108];
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (!DebugChannelFolder(folder, sizeof folder) ||
        !DebugChannelSocketPath(address.sun_path, sizeof address.sun_path)) {
        fprintf(stderr, "slotlog-monitor: socket path too long\n");
        return 1;
    }
    if (mkdir(folder, 0700) != 0 && errno != EEXIST) {
        fprintf(stderr, "slotlog-monitor: cannot create %s: %s\n", folder, strerror(errno));
        return 1;
    }
    if (!DebugChannelFolderIsPrivate(folder)) {
        fprintf(stderr, "slotlog-monitor: %s must be a folder of yours with mode 0700\n", folder);
        return 1;
    }

    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        perror("slotlog-monitor: socket");
        return 1;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    unlink(address.sun_path);
    if (bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
        fprintf(stderr, "slotlog-monitor: cannot bind %s: %s\n", address.sun_path, strerror(errno));
        close(fd);
        return 1;
    }

    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;  // no SA_RESTART: recvmsg returns on a signal
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    fprintf(stderr, "slotlog-monitor: listening on %s\n", address.sun_path);
    static char data[65536];
    char control[CMSG_SPACE(sizeof(struct ucred))];
    while (!g_stop) {
        struct iovec vector = {data, sizeof data - 1};
        struct msghdr message;
        memset(&message, 0, sizeof message);
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t received = recvmsg(fd, &message, 0);
        if (received < 0) continue;
        long sender = 0;
        for (struct cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                struct ucred credentials;
                memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
                sender = credentials.pid;
            }
        }
        if (onlyPid != 0 && sender != onlyPid) continue;
        // Log lines end in CR LF and error lines in LF; print each string
        // once, on lines of its own.
        size_t length = static_cast<size_t>(received);
        while (length > 0 && (data[length - 1] == '\n' || data[length - 1] == '\r')) --length;
        data[length] = '\0';
        for (char* line = data; line != nullptr;) {
            char* next = strstr(line, "\r\n");
            if (next != nullptr) *next = '\0';
            printf("[%ld] %s\n", sender, line);
            line = next != nullptr ? next + 2 : nullptr;
        }
        fflush(stdout);
    }
    close(fd);
    unlink(address.sun_path);
    return 0;
}
