// slotlog: reads the trace logs of the slotlog library and watches its
// debugger output.
//
//   slotlog cat | tail | check | stats | ini | monitor | trace | report ...   (--help for each)
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <vector>

#include "commands/command.h"
#include "commands/nearest_name.h"
#include "manual/command_tree.h"
#include "manual/help_format.h"
#include "output/output.h"
#include "platform/platform.h"
#include "system/terminal.h"
#include "text/escape.h"

namespace {

// What git and jq do with a first word that names no command: say so, with
// the nearest command's name.
std::string CommandList(const std::vector<std::string>& names) {
    std::string known;
    for (const std::string& name : names) known += name + ", ";
    return known + "help";
}

int UnknownCommand(const std::string& word, const std::vector<std::string>& names) {
    std::string nearest = NearestName(word, names, 3);
    std::string known = CommandList(names);
    fprintf(stderr, "slotlog: '%s' is not a slotlog command%s\nThe commands: %s. Run "
            "'slotlog --help' for more information.\n",
            ShownText(word).c_str(),
            nearest.empty() ? "" : ("; did you mean " + nearest + "?").c_str(), known.c_str());
    return kExitUsage;
}

// tail -N as tail(1) takes it: "-5" is "--lines=5", unless it is the value
// of an option before it ("-n -5" stays a count that is refused).
void TailCountsAsTailTakesThem(CLI::App* tail, std::vector<std::string>* arguments) {
    for (size_t i = 1; i < arguments->size(); ++i) {
        const std::string& word = (*arguments)[i];
        if (word == "--") return;
        if (word.size() < 2 || word[0] != '-' ||
            word.find_first_not_of("0123456789", 1) != std::string::npos) {
            continue;
        }
        const std::string& before = (*arguments)[i - 1];
        if (i > 1 && before[0] == '-' && before.find('=') == std::string::npos) {
            const CLI::Option* option = tail->get_option_no_throw(before);
            if (option != nullptr && option->get_type_size() != 0 && option->get_expected_max() != 0) {
                continue;  // the value of that option
            }
        }
        (*arguments)[i] = "--lines=" + word.substr(1);
    }
}

// What went wrong, with the subcommand's name, and where to read on, as
// every usage error of the command says it.
int ParseFailure(const CLI::ParseError& error, const std::string& command) {
    std::string prefix = command.empty() ? "slotlog" : "slotlog " + command;
    fprintf(stderr, "%s: %s\nRun '%s --help' for more information.\n", prefix.c_str(),
            ShownText(error.what()).c_str(), prefix.c_str());
    return kExitUsage;
}

}  // namespace

int RunCommand(int argc, char** argv) {
    LibraryLoad(PlatformOwnInstance());
    PrepareStandardStreams();

    CLI::App app{"Reads slotlog trace logs (wrapped rings in the order of writing) and watches "
                 "the debugger output."};
    app.name("slotlog");
    // Help wrapped to the terminal's width; the subcommands take the
    // formatter when they are added.
    app.formatter(MakeHelpFormatter(TerminalColumns()));
    // Options begin with "-" on every platform: "/x" is a path.
    app.allow_windows_style_options(false);
    app.require_subcommand(1, 1);
    app.footer("Run 'slotlog help COMMAND' (or 'slotlog COMMAND --help') for a command's options.\n");
    app.set_version_flag("--version", "slotlog " SLOTLOG_COMMAND_VERSION,
                         "The command's version, and exit");
    std::vector<CommandRun> runs;
    for (auto add : {AddCatCommand, AddTailCommand, AddCheckCommand, AddStatsCommand,
                     AddIniCommand, AddMonitorCommand, AddTraceCommand, AddReportCommand}) {
        runs.push_back(add(&app));
    }
    // The subcommands in the order they were added, beside what runs them.
    std::vector<CLI::App*> commands = app.get_subcommands([](CLI::App*) { return true; });
    // The build writes the man page and the completions from this tree.
    const std::vector<ExitDoc> exits = {
        {kExitOk, "Success."},
        {kExitTrouble, "A file that cannot be opened (the message names it and the reason), a "
                       "damaged file (check) or a module that would not start (ini)."},
        {kExitUsage, "Bad arguments: the message names the command and what is wrong."},
    };
    int manual = WriteManualIfAsked(app, exits, argc, argv);
    if (manual >= 0) {
        LibraryUnload();
        return manual;
    }
    std::vector<std::string> names;
    for (CLI::App* command : commands) names.push_back(command->get_name());
    // "slotlog help [COMMAND]" is "slotlog [COMMAND] --help", as with git.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments[0] == "help") {
        arguments.erase(arguments.begin());
        if (arguments.size() > 1) arguments.resize(1);
        arguments.push_back("--help");
    }
    if (arguments.empty()) {
        fprintf(stderr, "slotlog: a command is required: %s. Run 'slotlog --help' for more "
                "information.\n", CommandList(names).c_str());
        LibraryUnload();
        return kExitUsage;
    }
    if (!arguments[0].empty() && arguments[0][0] != '-' &&
        std::find(names.begin(), names.end(), arguments[0]) == names.end()) {
        int code = UnknownCommand(arguments[0], names);
        LibraryUnload();
        return code;
    }
    const bool named = std::find(names.begin(), names.end(), arguments[0]) != names.end();
    if (arguments[0] == "tail") TailCountsAsTailTakesThem(app.get_subcommand("tail"), &arguments);
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // Help and the version exit 0; anything else is a usage error.
        int code = error.get_exit_code() == 0 ? app.exit(error)
                                              : ParseFailure(error, named ? arguments[0] : "");
        LibraryUnload();
        return code == 0 ? kExitOk : kExitUsage;
    }
    int code = kExitUsage;
    for (size_t i = 0; i < commands.size() && i < runs.size(); ++i) {
        if (commands[i]->parsed()) code = runs[i]();
    }
    fflush(stdout);
    LibraryUnload();
    return code;
}

#if !defined(_WIN32)
int main(int argc, char** argv) { return RunCommand(argc, argv); }
#endif
