// The command's definitions as plain records, taken from the command-line
// parser's tree once every subcommand has added itself: what the man page
// and the shell completions are written from, so that they list exactly
// the subcommands and options that --help shows.
#ifndef SLOTLOG_TOOLS_COMMAND_TREE_H
#define SLOTLOG_TOOLS_COMMAND_TREE_H

#include <vector>

#include "manual/program_doc.h"

namespace CLI {
class App;
}

// The tree's records, with the exit statuses the program gives and the
// manual's sections beyond the commands (EXAMPLES, ENVIRONMENT, ...).
ProgramDoc DescribeCommands(const CLI::App& app, const std::vector<ExitDoc>& exits);

// `slotlog --generate-man`, `--generate-markdown` (the command reference of
// the documentation site) and `--generate-completion=bash|zsh`, used by the
// build and the tests, write the man page, the reference page or a
// completion script to standard output. Returns the exit code when argv
// asks for one of them, else -1.
int WriteManualIfAsked(const CLI::App& app, const std::vector<ExitDoc>& exits, int argc,
                       char** argv);

#endif  // SLOTLOG_TOOLS_COMMAND_TREE_H
