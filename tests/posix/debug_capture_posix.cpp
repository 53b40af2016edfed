// Monitor side of the Linux debugger output channel: binds the per-user
// socket and keeps the datagrams whose sender credentials name this process.
#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/posix/debug_channel.h"
#include "support/debug_capture.h"

struct DebugCapture::Channel {
    int fd = -1;
    std::string path;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<std::string> strings;
    std::thread reader;

    void Read() {
        char data[65536];
        char control[CMSG_SPACE(sizeof(struct ucred))];
        while (!stop.load()) {
            struct iovec vector = {data, sizeof data};
            struct msghdr message;
            memset(&message, 0, sizeof message);
            message.msg_iov = &vector;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            ssize_t received = recvmsg(fd, &message, 0);
            if (received < 0) continue;  // timeout: look at the stop flag
            pid_t sender = -1;
            for (struct cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                    struct ucred credentials;
                    memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
                    sender = credentials.pid;
                }
            }
            if (sender != getpid()) continue;
            std::lock_guard<std::mutex> guard(mutex);
            strings.emplace_back(data, static_cast<size_t>(received));
        }
    }
};

DebugCapture::DebugCapture() : channel_(new Channel) {
    char folder[108];
    char path[108];
    if (!DebugChannelFolder(folder, sizeof folder) || !DebugChannelSocketPath(path, sizeof path)) {
        return;
    }
    mkdir(folder, 0700);
    if (!DebugChannelFolderIsPrivate(folder)) return;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    int size = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    struct timeval timeout = {0, 20000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, path);
    unlink(path);  // a stale socket of an earlier run
    if (bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return;
    }
    channel_->fd = fd;
    channel_->path = path;
    channel_->reader = std::thread([this] { channel_->Read(); });
}

DebugCapture::~DebugCapture() {
    if (channel_->fd < 0) return;
    channel_->stop.store(true);
    channel_->reader.join();
    close(channel_->fd);
    unlink(channel_->path.c_str());
}

bool DebugCapture::Active() const { return channel_->fd >= 0; }

std::vector<std::string> DebugCapture::Strings(int settleMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    std::lock_guard<std::mutex> guard(channel_->mutex);
    return channel_->strings;
}

std::vector<std::string> DebugCapture::WaitFor(size_t count, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(channel_->mutex);
            if (channel_->strings.size() >= count || std::chrono::steady_clock::now() > deadline) {
                return channel_->strings;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
