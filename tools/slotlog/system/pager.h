// A pager for long output, as git and journalctl use one: $SLOTLOG_PAGER,
// else $PAGER, else "less" with LESS=FRSXK as journalctl sets it (it quits
// at once for output that fits the screen, passes colours, chops long lines
// instead of wrapping them, leaves the screen as it is and ends on Ctrl-C); only
// when standard output is a terminal, never with --no-pager. An empty
// SLOTLOG_PAGER or PAGER, or "cat", means none.
#ifndef SLOTLOG_TOOLS_PAGER_H
#define SLOTLOG_TOOLS_PAGER_H

#include <stdio.h>

class Pager {
public:
    Pager() = default;
    ~Pager();  // closes the pipe and waits for the pager to end
    Pager(const Pager&) = delete;
    Pager& operator=(const Pager&) = delete;

    // Starts the pager unless `off` or output is no terminal; where the
    // output goes: the pager's pipe, or standard output.
    FILE* Start(bool off);

private:
    FILE* pipe_ = nullptr;
};

#endif  // SLOTLOG_TOOLS_PAGER_H
