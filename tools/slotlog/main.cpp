// slotlog: reads the trace logs of the slotlog library and watches its
// debugger output.
//
//   slotlog cat | tail | check | stats | ini | monitor | trace | report ...   (--help for each)
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <vector>

#include "command.h"
#include "manual/command_tree.h"
#include "output/output.h"
#include "platform/platform.h"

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
    command->add_flag("--raw", options->raw,
                      "Write logged bytes as they are, control characters included (they can "
                      "change what a terminal does)");
}

EntryForm FormOf(const FormOptions& options) {
    if (options.json) return EntryForm::Json;
    return options.entries ? EntryForm::Entries : EntryForm::Lines;
}

int main(int argc, char** argv) {
    LibraryLoad(PlatformOwnInstance());
    PrepareStandardStreams();

    CLI::App app{"Reads slotlog trace logs (wrapped rings in the order of writing) and watches "
                 "the debugger output."};
    app.name("slotlog");
    // Options begin with "-" on every platform: "/x" is a path.
    app.allow_windows_style_options(false);
    app.require_subcommand(1, 1);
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
    try {
        app.parse(argc, argv);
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
