// The lock on a log file's header block (bytes 0 to 999), which serialises
// every writer of the file, in this and in other processes.
#ifndef SLOTLOG_LOGFILE_HEADER_LOCK_H
#define SLOTLOG_LOGFILE_HEADER_LOCK_H

#include <stdint.h>

#include "platform/platform.h"

// Locks the header block within the Timeout given (milliseconds); reports
// nothing. 1 when locked, 0 when not. Timeout 0 is one attempt. Otherwise the
// wait lasts the Timeout by the monotonic clock (and at most one step more)
// and is fair to writers that have waited long:
//   - A writer first looks into the waiting room; while a seat there is
//     taken it makes no attempt at once but waits behind the seated.
//   - In its first SLOTLOG_LOCK_SPIN_US (or a quarter of a shorter
//     Timeout) it looks and tries SLOTLOG_LOCK_SPIN_TRIES times, yielding
//     the processor between.
//   - A waiter tries again after each sleep of 1 to SLOTLOG_LOCK_STEP_MS
//     milliseconds, drawn at random so that waiters do not try together.
//     Once it has waited SLOTLOG_SEAT_AFTER_MS (or a quarter of a shorter
//     Timeout) it takes a seat in the waiting room, which keeps newcomers
//     from taking the lock before it, tries every millisecond from then on,
//     and leaves the seat when done.
//   - No seat is held in the last SLOTLOG_ROOM_VACANT_MS of every
//     SLOTLOG_ROOM_PERIOD_MS of the system's monotonic clock: the file then
//     regularly has no lock at all but the header's, which some systems
//     need (Wine keeps the descriptor of every handle closed while a file
//     has any byte-range lock, until it has none).
// Every step is the same on every system: non-waiting byte-range locks and
// sleeps.
uint32_t LockHeaderBlock(PlatformFile handle, uint32_t timeoutMs);

// The same for a handle opened in fork generation `generation`
// (PlatformForkGeneration): in a child forked since (a signal handler that
// forked in the middle) the handle is the parent's and takes no lock, and
// the wait ends at once.
uint32_t LockHeaderBlockOpenedIn(PlatformFile handle, uint32_t timeoutMs, uint32_t generation);

enum : uint32_t {
    SLOTLOG_LOCK_SPIN_US = 320,
    SLOTLOG_LOCK_SPIN_TRIES = 8,
    SLOTLOG_LOCK_STEP_MS = 4,
    SLOTLOG_SEAT_AFTER_MS = 100,
    // The waiting room: one byte a seat, locked by the writer that sits
    // there, beyond the last byte any log file can have (4,294,967,200
    // bytes), so that no read or write ever meets such a lock.
    SLOTLOG_ROOM_OFFSET = 0xFFFFFFA0u,
    SLOTLOG_ROOM_SEATS = 64,
    SLOTLOG_ROOM_PERIOD_MS = 64,
    SLOTLOG_ROOM_VACANT_MS = 4,
};

#endif  // SLOTLOG_LOGFILE_HEADER_LOCK_H
