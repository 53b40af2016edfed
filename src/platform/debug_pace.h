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
// nothing more). So beyond one such wait, the writers of a process spend
// at most a tenth of their time waiting for a viewer, however slow it is;
// the strings a slow viewer has no time for are dropped, and the next
// string that reaches it is preceded by one that says how many
// (debug_missed.h).
//
// The threads of one process take turns at the channel, as they share the
// log file: a string waits behind its siblings' rather than beside them, so
// that only one of them at a time waits for the viewer and pays for it. The
// wait for the turn is bounded too: a string that cannot have it within two
// of the platform's most waits is dropped and counted.
#ifndef SLOTLOG_PLATFORM_DEBUG_PACE_H
#define SLOTLOG_PLATFORM_DEBUG_PACE_H

#include <stdint.h>

struct DebugPaceTurn {
    uint64_t startUs;  // when the send began, in its turn
    uint64_t waitUs;   // the most it may wait (what the allowance holds)
    uint64_t mostUs;   // the platform's most for one string
    uint32_t missed;   // strings dropped before it, to be told first
    uint32_t held;     // it holds the process's turn, to be given back
};

// Waits for the process's turn, then starts a send: its wait and the count
// to tell. `mostUs` is the most one string may wait on this platform. 0
// when the turn did not come in time: the string is dropped and counted,
// and nothing else is to be called for it.
uint32_t DebugPaceBegin(DebugPaceTurn* turn, uint64_t mostUs);
// The count told at `nowUs`: the viewer has it, and reads again.
void DebugPaceTold(DebugPaceTurn* turn, uint64_t nowUs);
// The string reached the viewer.
void DebugPaceSent(const DebugPaceTurn* turn, uint64_t nowUs);
// The channel did not take it within its wait: dropped and counted.
void DebugPaceDropped(const DebugPaceTurn* turn, uint64_t nowUs);
// Nobody is there to take it (no viewer): nothing is counted, and the count
// taken for it goes back.
void DebugPaceUndelivered(const DebugPaceTurn* turn, uint64_t nowUs);

// In a child just forked: the turn and its queue were the parent's threads'.
void DebugPaceAfterFork(void);

// As the library is unloaded or the process ends: the count of the strings
// dropped since the last one got through, which no later string will carry,
// taken into `turn` to be sent alone (FormatDebugMissed's last form); 0
// when there is none. The send waits at most what the allowance holds, and
// takes no turn: at the process's end a thread that held it may be gone.
// Nothing else is to be called for it.
uint32_t DebugPaceLastCount(DebugPaceTurn* turn, uint64_t mostUs);

#endif  // SLOTLOG_PLATFORM_DEBUG_PACE_H
