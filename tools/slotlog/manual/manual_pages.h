// The man page and the shell completions of the command, written from its
// definitions.
#ifndef SLOTLOG_TOOLS_MANUAL_PAGES_H
#define SLOTLOG_TOOLS_MANUAL_PAGES_H

#include <string>

#include "manual/program_doc.h"

// slotlog(1) in roff (man macros): one section per subcommand.
std::string ManPage(const ProgramDoc& program);

// The documentation site's command reference in Markdown: the same
// sections as the man page.
std::string MarkdownReference(const ProgramDoc& program);

// Scripts for bash (sourced by bash-completion, or by hand) and zsh (an
// autoloaded _slotlog function).
std::string BashCompletion(const ProgramDoc& program);
std::string ZshCompletion(const ProgramDoc& program);

#endif  // SLOTLOG_TOOLS_MANUAL_PAGES_H
