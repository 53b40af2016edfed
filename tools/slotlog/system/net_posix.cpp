// The network seam on POSIX systems: BSD sockets.
#include "system/net.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "system/stop_signal.h"

namespace {

// What the kernel may hold unacknowledged: a few messages, not megabytes.
const int kSendBufferBytes = 32 * 1024;

std::string ErrorText(int code) { return strerror(code); }

// A send that waits longer than the stall limit fails with EAGAIN; bytes
// unacknowledged for that long end the connection (Linux), so that a
// collector that vanished is noticed in seconds, not in the quarter of an
// hour of the system's retransmissions.
void LimitStalls(int fd) {
    struct timeval limit = {static_cast<time_t>(kNetStallTimeoutMs / 1000),
                            static_cast<suseconds_t>(kNetStallTimeoutMs % 1000 * 1000)};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
#if defined(TCP_USER_TIMEOUT)
    unsigned int milliseconds = kNetStallTimeoutMs;
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &milliseconds, sizeof milliseconds);
#endif
}

// Connects within the time limit: a collector that does not answer must not
// hold the follower for the system's minutes-long default.
bool ConnectWithin(int fd, const struct sockaddr* address, socklen_t length, uint32_t timeoutMs,
                   std::string* error) {
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int result = connect(fd, address, length);
    if (result != 0 && errno == EINPROGRESS) {
        struct pollfd waiting = {fd, POLLOUT, 0};
        int ready;
        do {
            ready = poll(&waiting, 1, static_cast<int>(timeoutMs));
        } while (ready < 0 && errno == EINTR && !StopRequested());
        if (ready == 0) {
            *error = "no answer within " + NetDurationText(timeoutMs);
            return false;
        }
        int code = 0;
        socklen_t size = sizeof code;
        if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &size) != 0) code = errno;
        if (code != 0) {
            *error = ErrorText(code);
            return false;
        }
        result = 0;
    } else if (result != 0) {
        *error = ErrorText(errno);
        return false;
    }
    fcntl(fd, F_SETFL, flags);
    return true;
}

}  // namespace

bool NetStart(std::string*) { return true; }

NetSocket NetConnect(const char* host, const char* port, uint32_t transport, uint32_t timeoutMs,
                     std::string* error) {
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = transport == NET_UDP ? SOCK_DGRAM : SOCK_STREAM;
    struct addrinfo* found = nullptr;
    int code = getaddrinfo(host, port, &hints, &found);
    if (code != 0) {
        *error = gai_strerror(code);
        return NET_NO_SOCKET;
    }
    *error = "no address";
    int fd = -1;
    for (struct addrinfo* at = found; at != nullptr && fd < 0 && !StopRequested();
         at = at->ai_next) {
        fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) {
            *error = ErrorText(errno);
            continue;
        }
        bool connected;
        if (transport == NET_UDP) {
            connected = connect(fd, at->ai_addr, at->ai_addrlen) == 0;
            if (!connected) *error = ErrorText(errno);
        } else {
            // Set before the connection, so that the window fits it.
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
            connected = ConnectWithin(fd, at->ai_addr, at->ai_addrlen, timeoutMs, error);
            int on = 1;
            if (connected) {
                setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
                LimitStalls(fd);
            }
        }
        if (!connected) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd < 0 ? NET_NO_SOCKET : static_cast<NetSocket>(fd);
}

bool NetSendAll(NetSocket socket, const char* data, size_t length, std::string* error) {
    int fd = static_cast<int>(socket);
    while (length > 0) {
        // MSG_NOSIGNAL: a connection the collector dropped is an error
        // here, not a SIGPIPE that ends the command.
        ssize_t sent = send(fd, data, length, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR && !StopRequested()) continue;
            *error = NetSendErrorText();
            return false;
        }
        data += sent;
        length -= static_cast<size_t>(sent);
        // A stop interrupts a send that waits for a collector that does not
        // read (cut short, or with EINTR above): the rest could wait for
        // good, so it is given up and the command can end.
        if (length > 0 && StopRequested()) {
            *error = ErrorText(EINTR);
            return false;
        }
    }
    return true;
}

std::string NetSendErrorText() {
    // EAGAIN: the send's stall limit ran out (SO_SNDTIMEO); ETIMEDOUT:
    // what was sent stayed unacknowledged for as long (TCP_USER_TIMEOUT).
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ETIMEDOUT) return NetStallText();
    return ErrorText(errno);
}

bool NetPeerClosed(NetSocket socket) {
    int fd = static_cast<int>(socket);
    char scratch[512];
    for (;;) {
        ssize_t got = recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (got > 0) continue;  // a collector has nothing to say: dropped
        if (got == 0) return true;
        return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    }
}

int64_t NetUnsentBytes(NetSocket socket) {
    // TIOCOUTQ on a TCP socket (SIOCOUTQ on Linux): unacknowledged and
    // unsent bytes together.
    int queued = 0;
    if (ioctl(static_cast<int>(socket), TIOCOUTQ, &queued) != 0) return -1;
    return queued;
}

bool NetReadable(NetSocket socket) {
    struct pollfd waiting = {static_cast<int>(socket), POLLIN, 0};
    return poll(&waiting, 1, 0) > 0;
}

void NetSetNonBlocking(NetSocket socket, bool on) {
    int fd = static_cast<int>(socket);
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

int NetWaitReady(NetSocket socket, bool write, uint32_t timeoutMs) {
    struct pollfd waiting = {static_cast<int>(socket), static_cast<short>(write ? POLLOUT : POLLIN),
                             0};
    int ready = poll(&waiting, 1, static_cast<int>(timeoutMs));
    return ready < 0 ? -1 : ready > 0 ? 1 : 0;
}

int64_t NetReceive(NetSocket socket, char* buffer, size_t capacity, uint32_t timeoutMs,
                   std::string* error) {
    struct pollfd waiting = {static_cast<int>(socket), POLLIN, 0};
    int ready;
    do {
        ready = poll(&waiting, 1, static_cast<int>(timeoutMs));
    } while (ready < 0 && errno == EINTR && !StopRequested());
    if (ready <= 0) {
        *error = StopRequested() ? "stopped"
                 : ready == 0    ? "no answer within " + NetDurationText(timeoutMs)
                                 : ErrorText(errno);
        return -1;
    }
    ssize_t got;
    do {
        got = recv(static_cast<int>(socket), buffer, capacity, 0);
    } while (got < 0 && errno == EINTR && !StopRequested());
    if (got < 0) *error = ErrorText(errno);
    return got;
}

int NetDescriptor(NetSocket socket) { return static_cast<int>(socket); }

void NetClose(NetSocket socket) { close(static_cast<int>(socket)); }

std::string NetHostName() {
    char name[256];
    if (gethostname(name, sizeof name) != 0) return std::string();
    name[sizeof name - 1] = '\0';
    return name;
}
