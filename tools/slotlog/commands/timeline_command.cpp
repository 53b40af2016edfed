#include "commands/timeline_command.h"

#include <stdio.h>

#include <CLI/CLI.hpp>
#include <memory>

#include "system/durable_file.h"
#include "system/terminal.h"
#include "text/escape.h"

namespace {

int RunTimelineCommand(const char* name, const TimelineOptions& options, TimelineWriter write,
                       bool refuseTerminal) {
    EntryFilter filter;
    std::string error;
    if (!filter.Prepare(options.filter, &error)) return UsageError(name, error);

    // A page of HTML on a terminal helps nobody: it goes to a file.
    if (options.out.empty() && refuseTerminal && StandardOutputIsTerminal()) {
        return UsageError(name, "will not write the page to a terminal: give -o FILE, or send "
                                "the output to a file or a pipe");
    }
    Timeline timeline;
    const bool opened = ReadTimeline(options.files, options.filter, &filter, &timeline);
    const char* shownOut = options.out.empty() ? "standard output" : nullptr;
    std::string outName = shownOut != nullptr ? shownOut : ShownText(options.out);
    FileReplacement replaced;
    FILE* file = stdout;
    if (!options.out.empty()) {
        // A file that could not be read keeps the last output from being
        // replaced by a part.
        if (!opened) {
            fprintf(stderr, "slotlog %s: %s left as it was\n", name, outName.c_str());
            return kExitTrouble;
        }
        if (!replaced.Open(options.out, false, &error)) {
            fprintf(stderr, "slotlog %s: cannot write %s: %s\n", name, outName.c_str(),
                    error.c_str());
            return kExitTrouble;
        }
        file = replaced.File();
    }
    bool failed;
    {
        Output out(file);
        write(timeline, &out);
        out.Flush();
        failed = out.Failed();
    }
    error = "the write failed";
    if (!failed && file != stdout && !replaced.Commit(&error)) failed = true;
    if (failed) {
        fprintf(stderr, "slotlog %s: writing %s failed: %s%s\n", name, outName.c_str(),
                error.c_str(), file != stdout ? "; the file is left as it was" : "");
        return kExitTrouble;
    }
    return opened ? kExitOk : kExitTrouble;
}

}  // namespace

CommandRun AddTimelineCommand(CLI::App* app, const char* name, const char* description,
                              const char* outHelp, TimelineWriter write, bool refuseTerminal) {
    auto options = std::make_shared<TimelineOptions>();
    CLI::App* command = app->add_subcommand(name, description);
    command->add_option("FILE", options->files, "Log files, merged by time stamp as cat merges them")
        ->required();
    command->add_option("-o,--output", options->out, outHelp);
    AddFilterOptions(command, &options->filter);
    std::string commandName = name;
    return [options, commandName, write, refuseTerminal] {
        return RunTimelineCommand(commandName.c_str(), *options, write, refuseTerminal);
    };
}
