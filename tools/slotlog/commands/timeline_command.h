// What `slotlog trace` and `slotlog report` share: FILE... [-o OUT], cat's
// filters, and the reading of the timeline.
#ifndef SLOTLOG_TOOLS_TIMELINE_COMMAND_H
#define SLOTLOG_TOOLS_TIMELINE_COMMAND_H

#include <string>
#include <vector>

#include "commands/command.h"
#include "input/entry_filter.h"
#include "views/timeline.h"

struct TimelineOptions {
    std::vector<std::string> files;
    EntryFilterOptions filter;
    std::string out;  // empty: standard output
};

// Writes a timeline in the command's form.
using TimelineWriter = void (*)(const Timeline& timeline, Output* out);

// `refuseTerminal`: without -o, standard output must not be a terminal.
CommandRun AddTimelineCommand(CLI::App* app, const char* name, const char* description,
                              const char* outHelp, TimelineWriter write, bool refuseTerminal);

#endif  // SLOTLOG_TOOLS_TIMELINE_COMMAND_H
