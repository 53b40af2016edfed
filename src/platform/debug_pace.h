// How long a string may wait for the debugger output viewer, for both
// platforms' senders; the state is the process's.
//
// A viewer that takes strings as fast as the writers send them costs them
// no more than the hand-over. One that is slower would hold every writer to
// its pace, so waiting is paid from an allowance of the process: it grows by
// a tenth of the time that passes, up to the most one string may wait, and
// each wait is paid from it (writers that wait at once may run it into
// debt, which time pays off before anyone waits again). A string that finds
// the channel full waits at most what the allowance holds; a string the
// channel does not take within that is dropped and counted, and until a
// string gets through, none waits (a viewer that stopped reading costs
// nothing more). So beyond one such wait each (when the viewer falls
// behind, all writers waiting at that moment wait it out), the writers of
// a process spend at most a tenth of their time waiting for a viewer,
// however slow it is; the strings a slow viewer has no time for are
// dropped, and the next string that reaches it carries their number.
#ifndef SLOTLOG_PLATFORM_DEBUG_PACE_H
#define SLOTLOG_PLATFORM_DEBUG_PACE_H

#include <stdint.h>

struct DebugPaceTurn {
    uint64_t startUs;  // when the send began
    uint64_t waitUs;   // the most it may wait (what the allowance holds)
    uint64_t mostUs;   // the platform's most for one string
    uint32_t missed;   // strings dropped before it, to go with it
};

// Starts a send at `nowUs` (a monotonic clock): its wait and the count to
// carry. `mostUs` is the most one string may wait on this platform.
void DebugPaceBegin(DebugPaceTurn* turn, uint64_t nowUs, uint64_t mostUs);
// The string reached the viewer.
void DebugPaceSent(const DebugPaceTurn* turn, uint64_t nowUs);
// The channel did not take it within its wait: dropped and counted.
void DebugPaceDropped(const DebugPaceTurn* turn, uint64_t nowUs);
// Nobody is there to take it (no viewer): nothing is counted, and the count
// taken for it goes back.
void DebugPaceUndelivered(const DebugPaceTurn* turn, uint64_t nowUs);

#endif  // SLOTLOG_PLATFORM_DEBUG_PACE_H
