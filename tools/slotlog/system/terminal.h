// Whether standard output is a terminal, and colour on it as git and
// journalctl give it: --color=auto (a terminal, unless NO_COLOR is set),
// always or never.
#ifndef SLOTLOG_TOOLS_TERMINAL_H
#define SLOTLOG_TOOLS_TERMINAL_H

#include <stddef.h>

#include <string>

enum class ColourChoice { Auto, Always, Never };

// "auto", "always" or "never"; false for anything else.
bool ParseColourChoice(const std::string& text, ColourChoice* choice);

bool StandardOutputIsTerminal();

// How many columns the output has: the terminal's width, else $COLUMNS,
// else 80.
size_t TerminalColumns();

// Whether to colour standard output; on a Windows console this also turns
// on its escape sequences, and gives no colour where they cannot be.
bool UseColour(ColourChoice choice);

#endif  // SLOTLOG_TOOLS_TERMINAL_H
