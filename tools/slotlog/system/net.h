// The command's own network seam: the few socket calls that shipping to a
// log collector needs. net_posix.cpp and net_win32.cpp (Winsock) implement
// it; nothing else of the command calls the OS's sockets.
#ifndef SLOTLOG_TOOLS_NET_H
#define SLOTLOG_TOOLS_NET_H

#include <stddef.h>
#include <stdint.h>

#include <string>

typedef intptr_t NetSocket;
#define NET_NO_SOCKET ((NetSocket)-1)

enum NetTransport : uint32_t {
    NET_TCP = 0,
    NET_UDP = 1,
};

// Once per process before any other call (Winsock's start-up); false with
// the reason when sockets cannot be used.
bool NetStart(std::string* error);

// How long a TCP connection may wait for its peer before it counts as
// broken: a send that the peer takes nothing of (it does not read), and on
// Linux also bytes sent that it does not acknowledge (it is gone without a
// word), as the system would otherwise wait for many minutes.
const uint32_t kNetStallTimeoutMs = 10000;

// Resolves `host` and `port` and connects to the first address that answers:
// a TCP connection made within `timeoutMs` (with a small send buffer, so
// that little is held that the peer has not acknowledged, and
// kNetStallTimeoutMs for its sends), or a datagram socket whose sends go to
// that address. NET_NO_SOCKET with the reason on failure (a connection not
// made in time: "no answer within 5 s").
NetSocket NetConnect(const char* host, const char* port, uint32_t transport,
                     uint32_t timeoutMs, std::string* error);

// Sends all `length` bytes (one datagram on a UDP socket); false with the
// reason when the connection failed, when the peer took nothing for
// kNetStallTimeoutMs (NetStallText), or when a stop signal came while the
// send waited (POSIX; see stop_signal.h).
bool NetSendAll(NetSocket socket, const char* data, size_t length, std::string* error);

// A TCP connection that the peer has closed or reset: what a restarting
// collector leaves behind. Never waits; data the peer sent is dropped.
bool NetPeerClosed(NetSocket socket);

// Why the last send on a TCP connection failed, from the system's error
// code: the stall limit (or, on Linux, bytes unacknowledged for as long) as
// NetStallText says it. For the libraries that send on our sockets.
std::string NetSendErrorText();

// A time limit as the messages say it: "10 s", "250 ms".
inline std::string NetDurationText(uint32_t milliseconds) {
    return milliseconds % 1000 == 0 ? std::to_string(milliseconds / 1000) + " s"
                                    : std::to_string(milliseconds) + " ms";
}

// Why a send gave up on its peer: "the collector took nothing for 10 s".
inline std::string NetStallText() {
    return "the collector took nothing for " + NetDurationText(kNetStallTimeoutMs);
}

// Bytes of a TCP connection that the peer has not acknowledged yet: still
// in this machine's send queue, lost if the connection breaks. -1 when the
// system cannot tell.
int64_t NetUnsentBytes(NetSocket socket);

// Whether data (or the connection's end) waits to be read; never waits.
bool NetReadable(NetSocket socket);

// Puts a connected socket's calls into non-blocking mode or back, for a
// library whose own protocol steps must not wait for good.
void NetSetNonBlocking(NetSocket socket, bool on);

// Waits at most `timeoutMs` until the socket can be read (or written, with
// `write`): 1 ready, 0 not yet, -1 failed or interrupted by a signal.
int NetWaitReady(NetSocket socket, bool write, uint32_t timeoutMs);

// What has come on a TCP connection, waiting at most `timeoutMs` for
// something: the count of bytes put into `buffer` (1 or more), 0 when the
// peer closed the connection, -1 with the reason when it failed, nothing
// came in time or a stop signal came.
int64_t NetReceive(NetSocket socket, char* buffer, size_t capacity, uint32_t timeoutMs,
                   std::string* error);

// The descriptor to hand to a library that does its own reads and writes.
int NetDescriptor(NetSocket socket);

void NetClose(NetSocket socket);

// This machine's host name, "" when it has none.
std::string NetHostName();

#endif  // SLOTLOG_TOOLS_NET_H
