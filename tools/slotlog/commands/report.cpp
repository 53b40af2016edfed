// slotlog report FILE... [-o OUT.html]: the entries as one self-contained
// HTML page with a summary, the errors, a timeline, charts and a table.
#include "views/report_html.h"
#include "commands/timeline_command.h"

CommandRun AddReportCommand(CLI::App* app) {
    return AddTimelineCommand(
        app, "report",
        "The entries as one self-contained HTML page (no network access when opened): summary, "
        "errors, a timeline of every process and thread, entries per module, process and "
        "thread, and the entries with a filter",
        "Write the page to this file instead of standard output (which must then be no "
        "terminal)",
        WriteReportHtml, true);
}
