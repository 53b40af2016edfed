// slotlog: reads the trace logs of the slotlog library and watches its
// debugger output.
//
//   slotlog cat | tail | check | stats | ini | monitor | trace | report ...   (--help for each)
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <vector>

#include "command.h"
#include "commands/nearest_name.h"
#include "manual/command_tree.h"
#include "output/escape.h"
#include "output/output.h"
#include "platform/platform.h"
#include "system/terminal.h"

int UsageError(const char* command, const std::string& message) {
    fprintf(stderr, "slotlog %s: %s\nRun with --help for more information.\n", command,
            message.c_str());
    return kExitUsage;
}

void AddFormOptions(CLI::App* command, FormOptions* options, bool json) {
    CLI::Option* entries = command->add_flag(
        "--entries", options->entries,
        "One line per entry: the first line's prefix, then the texts of all its lines");
    if (json) {
        CLI::Option* asJson = command->add_flag(
            "--json", options->json,
            "JSON Lines: one object per entry with its file, slots, kind, time, process, pid, "
            "tid, module, source, line and text");
        entries->excludes(asJson);
        asJson->excludes(entries);
    }
    command
        ->add_option("--color,--colour", options->colour,
                     "Colour the lines (time stamps dim, the module bold, errors red): auto (on "
                     "a terminal, unless NO_COLOR is set; the default), always or never")
        ->check(CLI::IsMember({"auto", "always", "never"}));
    command->add_flag("--raw", options->raw,
                      "Write logged bytes as they are, control characters included (they can "
                      "change what a terminal does)");
}

void AddPagerOption(CLI::App* command, bool* noPager) {
    command->add_flag("--no-pager", *noPager,
                      "Write to the terminal straight, not through the pager ($SLOTLOG_PAGER, "
                      "$PAGER, or less -FRX) that output to a terminal goes through");
}

bool ColourOf(const FormOptions& options) {
    ColourChoice choice = ColourChoice::Auto;
    ParseColourChoice(options.colour, &choice);  // checked with the arguments
    return FormOf(options) == EntryForm::Lines && !options.raw && UseColour(choice);
}

EntryForm FormOf(const FormOptions& options) {
    if (options.json) return EntryForm::Json;
    return options.entries ? EntryForm::Entries : EntryForm::Lines;
}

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

}  // namespace

int main(int argc, char** argv) {
    LibraryLoad(PlatformOwnInstance());
    PrepareStandardStreams();

    CLI::App app{"Reads slotlog trace logs (wrapped rings in the order of writing) and watches "
                 "the debugger output."};
    app.name("slotlog");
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
    int manual = WriteManualIfAsked(app, argc, argv);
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
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // Help exits 0; anything else is a usage error.
        int code = app.exit(error);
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
