// slotlog trace FILE... [-o OUT.json]: the entries as a trace for Perfetto's
// UI or chrome://tracing (see trace_json.h for what the events hold).
#include "commands/timeline_command.h"
#include "views/trace_json.h"

CommandRun AddTraceCommand(CLI::App* app) {
    return AddTimelineCommand(
        app, "trace",
        "The entries as a Chrome Trace Event Format file (JSON) that Perfetto's UI "
        "(ui.perfetto.dev) and chrome://tracing open: one instant event per entry on its "
        "process's thread, categories by kind of entry, errors in their own",
        "Write the trace to this file instead of standard output", WriteTraceJson, false);
}
