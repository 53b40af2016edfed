// The network seam on Windows: Winsock 2.
#include "system/net.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "system/stop_signal.h"
#include "system/win32_error.h"

#ifndef WSA_FLAG_NO_HANDLE_INHERIT
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif

namespace {

// Waits until the socket can be read (peer data, end or error) or written,
// at most `timeoutMs`; 1 ready, 0 timed out, -1 failed.
int WaitFor(SOCKET socket, bool write, uint32_t timeoutMs) {
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(socket, &ready);
    FD_SET(socket, &failed);
    timeval limit = {static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000) * 1000};
    int count = select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &limit);
    if (count == SOCKET_ERROR) return -1;
    return count > 0 ? 1 : 0;
}

// Connects within the time limit: a collector that does not answer must not
// hold the follower for the system's default of about 20 seconds.
bool ConnectWithin(SOCKET socket, const sockaddr* address, int length, uint32_t timeoutMs,
                   std::string* error) {
    u_long on = 1;
    ioctlsocket(socket, FIONBIO, &on);
    if (connect(socket, address, length) != 0) {
        int code = WSAGetLastError();
        if (code != WSAEWOULDBLOCK) {
            *error = Win32ErrorText(code);
            return false;
        }
        int ready = WaitFor(socket, true, timeoutMs);
        if (ready == 0) {
            *error = "no answer within " + NetDurationText(timeoutMs);
            return false;
        }
        int failure = 0;
        int size = sizeof failure;
        if (ready < 0 || getsockopt(socket, SOL_SOCKET, SO_ERROR,
                                    reinterpret_cast<char*>(&failure), &size) != 0) {
            failure = WSAGetLastError();
        }
        if (failure != 0) {
            *error = Win32ErrorText(failure);
            return false;
        }
    }
    u_long off = 0;
    ioctlsocket(socket, FIONBIO, &off);
    return true;
}

}  // namespace

bool NetStart(std::string* error) {
    WSADATA data;
    int code = WSAStartup(MAKEWORD(2, 2), &data);
    if (code != 0) {
        *error = Win32ErrorText(code);
        return false;
    }
    return true;
}

NetSocket NetConnect(const char* host, const char* port, uint32_t transport, uint32_t timeoutMs,
                     std::string* error) {
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = transport == NET_UDP ? SOCK_DGRAM : SOCK_STREAM;
    addrinfo* found = nullptr;
    int code = getaddrinfo(host, port, &hints, &found);
    if (code != 0) {
        *error = Win32ErrorText(code);
        return NET_NO_SOCKET;
    }
    *error = "no address";
    SOCKET socket = INVALID_SOCKET;
    for (addrinfo* at = found; at != nullptr && socket == INVALID_SOCKET; at = at->ai_next) {
        socket = WSASocketW(at->ai_family, at->ai_socktype, at->ai_protocol, nullptr, 0,
                            WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
        if (socket == INVALID_SOCKET) {
            *error = Win32ErrorText(WSAGetLastError());
            continue;
        }
        int length = static_cast<int>(at->ai_addrlen);
        bool connected;
        if (transport == NET_UDP) {
            connected = connect(socket, at->ai_addr, length) == 0;
            if (!connected) *error = Win32ErrorText(WSAGetLastError());
        } else {
            connected = ConnectWithin(socket, at->ai_addr, length, timeoutMs, error);
            BOOL on = TRUE;
            if (connected) {
                setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on),
                           sizeof on);
                // A send that the peer takes nothing of fails after the
                // stall limit (WSAETIMEDOUT).
                DWORD limit = kNetStallTimeoutMs;
                setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit),
                           sizeof limit);
            }
        }
        if (!connected) {
            closesocket(socket);
            socket = INVALID_SOCKET;
        }
    }
    freeaddrinfo(found);
    return socket == INVALID_SOCKET ? NET_NO_SOCKET : static_cast<NetSocket>(socket);
}

bool NetSendAll(NetSocket handle, const char* data, size_t length, std::string* error) {
    SOCKET socket = static_cast<SOCKET>(handle);
    while (length > 0) {
        int piece = length > 0x40000000 ? 0x40000000 : static_cast<int>(length);
        int sent = send(socket, data, piece, 0);
        if (sent == SOCKET_ERROR) {
            *error = NetSendErrorText();
            return false;
        }
        data += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

std::string NetSendErrorText() {
    int code = WSAGetLastError();
    return code == WSAETIMEDOUT ? NetStallText() : Win32ErrorText(code);  // SO_SNDTIMEO
}

bool NetPeerClosed(NetSocket handle) {
    SOCKET socket = static_cast<SOCKET>(handle);
    char scratch[512];
    for (;;) {
        int ready = WaitFor(socket, false, 0);
        if (ready == 0) return false;
        if (ready < 0) return true;
        int got = recv(socket, scratch, sizeof scratch, 0);
        if (got <= 0) return true;  // closed, or reset
        // A collector has nothing to say: dropped.
    }
}

// Winsock has no count of what the peer has not acknowledged (SIO_TCP_INFO
// is too new for every system this runs on): what was sent counts.
int64_t NetUnsentBytes(NetSocket) { return -1; }

bool NetReadable(NetSocket handle) { return WaitFor(static_cast<SOCKET>(handle), false, 0) != 0; }

void NetSetNonBlocking(NetSocket handle, bool on) {
    u_long mode = on ? 1 : 0;
    ioctlsocket(static_cast<SOCKET>(handle), FIONBIO, &mode);
}

int NetWaitReady(NetSocket handle, bool write, uint32_t timeoutMs) {
    return WaitFor(static_cast<SOCKET>(handle), write, timeoutMs);
}

int64_t NetReceive(NetSocket handle, char* buffer, size_t capacity, uint32_t timeoutMs,
                   std::string* error) {
    SOCKET socket = static_cast<SOCKET>(handle);
    // In steps, so that a stop is seen while a quiet peer is waited for.
    const uint32_t kStepMs = 200;
    for (uint32_t waited = 0;; waited += kStepMs) {
        if (StopRequested()) {
            *error = "stopped";
            return -1;
        }
        uint32_t left = timeoutMs - waited;
        int ready = WaitFor(socket, false, left < kStepMs ? left : kStepMs);
        if (ready < 0) {
            *error = Win32ErrorText(WSAGetLastError());
            return -1;
        }
        if (ready > 0) break;
        if (left <= kStepMs) {
            *error = "no answer within " + NetDurationText(timeoutMs);
            return -1;
        }
    }
    int piece = capacity > 0x40000000 ? 0x40000000 : static_cast<int>(capacity);
    int got = recv(socket, buffer, piece, 0);
    if (got == SOCKET_ERROR) {
        *error = Win32ErrorText(WSAGetLastError());
        return -1;
    }
    return got;
}

int NetDescriptor(NetSocket handle) { return static_cast<int>(handle); }

void NetClose(NetSocket handle) { closesocket(static_cast<SOCKET>(handle)); }

std::string NetHostName() {
    char name[256];
    if (gethostname(name, sizeof name) != 0) return std::string();
    name[sizeof name - 1] = '\0';
    return name;
}
