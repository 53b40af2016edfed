// The receiving end of the debugger output, for `slotlog monitor` and the
// tests; not part of the library. On Windows it speaks the DBWIN_BUFFER
// protocol of debug-output viewers; on Linux it binds the user's monitor
// socket (see posix/debug_channel.h). Only one monitor holds the channel.
#ifndef SLOTLOG_PLATFORM_DEBUG_MONITOR_H
#define SLOTLOG_PLATFORM_DEBUG_MONITOR_H

#include <stddef.h>
#include <stdint.h>

struct DebugMonitor;

enum DebugMonitorResult : uint32_t {
    DEBUG_MONITOR_OPENED = 0,
    DEBUG_MONITOR_BUSY = 1,    // another monitor holds the channel
    DEBUG_MONITOR_FAILED = 2,  // anything else; `error` says what
};

// Takes the channel. On failure `error` holds a message for the user.
uint32_t DebugMonitorOpen(DebugMonitor** monitor, char* error, size_t errorCapacity);

// Waits up to `timeoutMs` (0: without limit) for one string: its length
// (the string in `buffer`, terminated, at most capacity - 1 bytes), the
// sender's process id and how many strings that sender dropped just before
// it because the channel was full (the monitor did not keep pace); -1 when
// none came. A count that a sender told as the library was unloaded or its
// process ended, with no string of its own after it, comes alone: the
// empty string (length 0) with the count.
long DebugMonitorReceive(DebugMonitor* monitor, char* buffer, size_t capacity, uint32_t* sender,
                         uint32_t* missed, uint32_t timeoutMs);

// The same, but every string as it came, as a plain viewer shows them: a
// sender's string that tells how many it dropped (debug_missed.h) comes as
// a string of its own, and no count is given.
long DebugMonitorReceiveAsSent(DebugMonitor* monitor, char* buffer, size_t capacity,
                               uint32_t* sender, uint32_t timeoutMs);

// Lets the channel go. Senders caught in the middle of a string are served
// first.
void DebugMonitorClose(DebugMonitor* monitor);

#endif  // SLOTLOG_PLATFORM_DEBUG_MONITOR_H
