// The command's definitions as plain records, taken from the command-line
// parser's tree once every subcommand has added itself: what the man page
// and the shell completions are written from, so that they list exactly
// the subcommands and options that --help shows.
#ifndef SLOTLOG_TOOLS_COMMAND_TREE_H
#define SLOTLOG_TOOLS_COMMAND_TREE_H

#include <string>
#include <vector>

namespace CLI {
class App;
}

struct OptionDoc {
    std::vector<std::string> names;  // "-n", "--lines"; a positional's own name ("FILE")
    std::string value;               // what follows the option ("UINT", "TEXT"); empty for a flag
    std::string description;
    bool positional = false;
    bool repeated = false;  // may be given more than once (FILE...)
    bool required = false;
};

struct CommandDoc {
    std::string name;
    std::string description;
    std::vector<OptionDoc> options;  // the help option first, then as added
};

struct ProgramDoc {
    std::string name;
    std::string description;
    std::string footer;
    std::vector<OptionDoc> options;
    std::vector<CommandDoc> commands;
};

ProgramDoc DescribeCommands(const CLI::App& app);

// `slotlog --generate-man` and `slotlog --generate-completion=bash|zsh`,
// used by the build, write the man page or a completion script to standard
// output. Returns the exit code when argv asks for one of them, else -1.
int WriteManualIfAsked(const CLI::App& app, int argc, char** argv);

#endif  // SLOTLOG_TOOLS_COMMAND_TREE_H
