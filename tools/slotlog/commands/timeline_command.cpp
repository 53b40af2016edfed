#include "commands/timeline_command.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <CLI/CLI.hpp>
#include <memory>

namespace {

int RunTimelineCommand(const char* name, const TimelineOptions& options, TimelineWriter write) {
    EntryFilter filter;
    std::string error;
    if (!filter.Prepare(options.filter, &error)) return UsageError(name, error);

    Timeline timeline;
    int code = ReadTimeline(options.files, options.filter, &filter, &timeline) ? kExitOk : kExitTrouble;
    FILE* file = stdout;
    if (!options.out.empty()) {
        file = fopen(options.out.c_str(), "wb");
        if (file == nullptr) {
            fprintf(stderr, "slotlog %s: cannot write %s: %s\n", name, options.out.c_str(),
                    strerror(errno));
            return kExitTrouble;
        }
    }
    bool failed;
    {
        Output out(file);
        write(timeline, &out);
        out.Flush();
        failed = out.Failed();
    }
    if (file != stdout && fclose(file) != 0) failed = true;
    if (failed) {
        fprintf(stderr, "slotlog %s: writing %s failed\n", name,
                options.out.empty() ? "standard output" : options.out.c_str());
        return kExitTrouble;
    }
    return code;
}

}  // namespace

CommandRun AddTimelineCommand(CLI::App* app, const char* name, const char* description,
                              const char* outHelp, TimelineWriter write) {
    auto options = std::make_shared<TimelineOptions>();
    CLI::App* command = app->add_subcommand(name, description);
    command->add_option("FILE", options->files, "Log files, merged by time stamp as cat merges them")
        ->required();
    command->add_option("-o,--output", options->out, outHelp);
    AddFilterOptions(command, &options->filter);
    std::string commandName = name;
    return [options, commandName, write] { return RunTimelineCommand(commandName.c_str(), *options, write); };
}
