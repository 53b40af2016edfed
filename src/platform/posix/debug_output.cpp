#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>

#include "platform/debug_missed.h"
#include "platform/debug_pace.h"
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

// A monitor whose queue is full makes a sender wait, as a Windows debugger
// does, but only as long as debug_pace.h allows: at most this long for one
// string, long enough for a monitor that is only busy (scheduled out,
// writing to a slow terminal) to drain its queue. With no monitor at all
// the send fails at once.
const uint64_t kSendWaitUs = 250 * 1000;

// A blocked send gives up after this step and looks at the clock, so that a
// wait ends within its allowance and one step.
const int kSendStepUs = 2000;

int SenderSocket() {
    int fd = g_socket.load(std::memory_order_acquire);
    if (fd >= 0) return fd;
    int created = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (created < 0) return -1;
    struct timeval step = {0, kSendStepUs};
    setsockopt(created, SOL_SOCKET, SO_SNDTIMEO, &step, sizeof step);
    int expected = -1;
    if (!g_socket.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) {
        close(created);
        return expected;
    }
    return created;
}

enum SendResult { SEND_TAKEN, SEND_DROPPED, SEND_NOBODY };

// One datagram within the wait the turn allows.
SendResult SendOne(int fd, const struct sockaddr_un* address, const char* text,
                   const DebugPaceTurn& turn) {
    for (;;) {
        uint64_t now = PlatformMonotonicMicroseconds();
        bool mayWait = now - turn.startUs < turn.waitUs;
        if (sendto(fd, text, strlen(text), MSG_NOSIGNAL | (mayWait ? 0 : MSG_DONTWAIT),
                   reinterpret_cast<const struct sockaddr*>(address), sizeof *address) >= 0) {
            return SEND_TAKEN;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return SEND_NOBODY;
        if (!mayWait) return SEND_DROPPED;
    }
}

// Sends the string in the process's turn, after the count of the strings
// dropped before it when there is one.
void Send(int fd, const struct sockaddr_un* address, const char* text) {
    DebugPaceTurn turn;
    if (!DebugPaceBegin(&turn, kSendWaitUs)) return;
    SendResult result = SEND_TAKEN;
    if (turn.missed != 0) {
        char told[96];
        FormatDebugMissed(told, sizeof told, turn.missed);
        result = SendOne(fd, address, told, turn);
        if (result == SEND_TAKEN) DebugPaceTold(&turn, PlatformMonotonicMicroseconds());
    }
    if (result == SEND_TAKEN) result = SendOne(fd, address, text, turn);
    uint64_t now = PlatformMonotonicMicroseconds();
    if (result == SEND_TAKEN) DebugPaceSent(&turn, now);
    else if (result == SEND_DROPPED) DebugPaceDropped(&turn, now);
    else DebugPaceUndelivered(&turn, now);
}

// A child forked while a thread of the parent held the turn or waited for
// it starts with a free turn.
std::atomic<bool> g_forksWatched{false};

void WatchForks() {
    bool watching = false;
    if (g_forksWatched.compare_exchange_strong(watching, true)) {
        pthread_atfork(nullptr, nullptr, DebugPaceAfterFork);
    }
}

// The monitor's address, when the channel's folder is there and private.
bool MonitorAddress(struct sockaddr_un* address) {
    memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    char folder[sizeof address->sun_path];
    return DebugChannelFolder(folder, sizeof folder) &&
           DebugChannelSocketPathIn(folder, address->sun_path, sizeof address->sun_path) &&
           DebugChannelFolderIsPrivate(folder);
}

// A process that ends normally (exit, or the end of main) sends the count
// of the strings it dropped since the last one got through: no string of
// its own would carry it any more. The library is never unloaded before
// that (it is linked not to be). Other threads may still be sending: the
// count they drop from now on goes untold. Nothing is freed here.
__attribute__((destructor)) void SendMissedAtEnd(void) {
    if (g_socket.load(std::memory_order_acquire) < 0) return;  // nothing sent, nothing dropped
    const int saved = errno;
    DebugPaceTurn turn;
    struct sockaddr_un address;
    if (DebugPaceLastCount(&turn, kSendWaitUs) && MonitorAddress(&address)) {
        char told[128];
        FormatDebugMissed(told, sizeof told, turn.missed, true);
        SendOne(g_socket.load(std::memory_order_acquire), &address, told, turn);
    }
    errno = saved;
}

}  // namespace

void PlatformDebugOutput(const char* text) {
    if (text == nullptr) return;
    const int saved = errno;  // a dropped string must leave no trace, errno included
    struct sockaddr_un address;
    int fd = MonitorAddress(&address) ? SenderSocket() : -1;
    if (fd >= 0) {
        WatchForks();
        Send(fd, &address, text);
    }
    errno = saved;
}
