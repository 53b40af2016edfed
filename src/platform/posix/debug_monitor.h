// The receiving end of the Linux debugger output channel, shared by
// slotlog-monitor and the tests. Not part of the library.
#ifndef SLOTLOG_PLATFORM_POSIX_DEBUG_MONITOR_H
#define SLOTLOG_PLATFORM_POSIX_DEBUG_MONITOR_H

#include <stddef.h>
#include <sys/types.h>

// Makes the user's private folder if needed, checks it, and binds the
// monitor socket (replacing a stale one) with sender credentials on and the
// given receive timeout (0: wait without limit). Returns the socket or -1
// with a message for the user in `error`.
int DebugMonitorBind(int timeoutMs, char* error, size_t errorCapacity);

// Receives one string into `buffer` (terminated; at most capacity - 1
// bytes) and the sender's process id. Returns its length, or -1 on timeout,
// signal or error.
ssize_t DebugMonitorReceive(int fd, char* buffer, size_t capacity, pid_t* sender);

// Closes the socket and removes its file.
void DebugMonitorClose(int fd);

#endif  // SLOTLOG_PLATFORM_POSIX_DEBUG_MONITOR_H
