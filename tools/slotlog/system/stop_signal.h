// Ctrl-C and SIGTERM end a command that follows a file or listens to the
// debugger output: the flag is looked at between two entries, so an entry
// is never cut in half, except one whose send waits for a collector that
// does not read (that send is given up).
#ifndef SLOTLOG_TOOLS_STOP_SIGNAL_H
#define SLOTLOG_TOOLS_STOP_SIGNAL_H

#include <signal.h>

void CatchStopSignals(void);

// A write to a connection the peer dropped is an error, not a SIGPIPE that
// ends the command: for libraries that write to sockets of their own
// (librelp) without asking for that.
void IgnoreBrokenPipes(void);

// Not 0 once a stop has come.
const volatile sig_atomic_t* StopFlag(void);

inline bool StopRequested(void) { return *StopFlag() != 0; }

#endif  // SLOTLOG_TOOLS_STOP_SIGNAL_H
