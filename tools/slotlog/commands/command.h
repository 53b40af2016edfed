// The subcommands of slotlog and what they share.
#ifndef SLOTLOG_TOOLS_COMMANDS_COMMAND_H
#define SLOTLOG_TOOLS_COMMANDS_COMMAND_H

#include <functional>
#include <string>

#include "output/entry_format.h"

namespace CLI {
class App;
}

// Exit codes of every subcommand.
enum : int {
    kExitOk = 0,
    kExitTrouble = 1,  // a file that cannot be opened, a damaged file, a module that would not start
    kExitUsage = 2,    // bad arguments
};

// The whole command: its arguments parsed and the subcommand run; returns
// the exit code. main (wmain on Windows, main_win32.cpp) calls
// it with the arguments, on Windows in UTF-8.
int RunCommand(int argc, char** argv);

// Each subcommand adds itself to the command line and gives what runs it
// once its arguments are parsed; that returns the exit code.
using CommandRun = std::function<int()>;
CommandRun AddCatCommand(CLI::App* app);
CommandRun AddTailCommand(CLI::App* app);
CommandRun AddCheckCommand(CLI::App* app);
CommandRun AddStatsCommand(CLI::App* app);
CommandRun AddIniCommand(CLI::App* app);
CommandRun AddMonitorCommand(CLI::App* app);
CommandRun AddTraceCommand(CLI::App* app);
CommandRun AddReportCommand(CLI::App* app);

// "slotlog COMMAND: message" on standard error, and where to read on
// ("Run 'slotlog COMMAND --help' ..."); returns kExitUsage.
int UsageError(const char* command, const std::string& message);

// --entries, --compact, --json, --color and --raw. `json` is left out where
// a command has no JSON form.
struct FormOptions {
    bool entries = false;
    bool compact = false;
    bool json = false;
    bool raw = false;
    std::string colour = "auto";
};
void AddFormOptions(CLI::App* command, FormOptions* options, bool json);
EntryForm FormOf(const FormOptions& options);
// --no-pager, for the commands whose output may be long.
void AddPagerOption(CLI::App* command, bool* noPager);

// Whether the lines go out coloured: --color, NO_COLOR and a terminal.
bool ColourOf(const FormOptions& options);

#endif  // SLOTLOG_TOOLS_COMMANDS_COMMAND_H
