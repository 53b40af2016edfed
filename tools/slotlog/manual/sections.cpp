// The manual's sections beyond the commands, shared by the man page and the
// documentation site's command reference.
#include "manual/program_doc.h"

std::vector<SectionDoc> ManualSections() {
    return {
        {"EXAMPLES",
         {
             {"slotlog cat app.log", "The entries of a log file in the order of writing, a "
                                     "wrapped ring from its oldest line on."},
             {"slotlog cat --compact app.log",
              "One short line per entry, for a terminal of 80 columns."},
             {"slotlog tail -f app.log", "The last 10 entries, then each one as it is written."},
             {"slotlog tail -5 app.log", "The last 5 entries, as tail -5 gives lines."},
             {"slotlog cat --since \"10 min ago\" --errors -C 2 app.log",
              "The errors of the last ten minutes, two entries around each."},
             {"slotlog cat --grep epipe -i app.log",
              "The entries whose text holds \"epipe\" in any case."},
             {"ssh host cat app.log | slotlog tail -n 20 -",
              "The last 20 entries of a log read from standard input."},
             {"slotlog check app.log", "Whether the file is sound: one line per problem."},
             {"slotlog report app.log -o app.html",
              "One HTML page with a timeline, charts and the entries, to open in a browser."},
             {"slotlog tail -f --syslog tls://logs.example.org --state app.state app.log",
              "Ship every entry to a syslog collector over TLS, keeping the follower's place "
              "over a restart."},
             {"slotlog cat --json app.log | jq -r 'select(.type == \"error\") | .message'",
              "The messages of the error entries, with jq."},
         }},
        {"ENVIRONMENT",
         {
             {"SLOTLOG_PAGER", "The pager for the output of cat, stats and check on a terminal. "
                               "Empty, or cat, for none."},
             {"PAGER", "The pager where SLOTLOG_PAGER is not set. Without either, less with "
                       "LESS=FRSXK (quits when the output fits the screen, passes colours, chops "
                       "long lines: the arrow keys scroll sideways), where LESS is not set."},
             {"NO_COLOR", "When set and not empty, --color=auto colours nothing."},
             {"COLUMNS", "The width the help is wrapped to when the output is no terminal."},
             {"XDG_RUNTIME_DIR",
              "Linux: the folder whose slotlog/debug.sock the monitor binds and the library "
              "sends the debugger output to (then /run/user/UID/slotlog, $HOME/.cache/slotlog, "
              "/tmp/slotlog-UID)."},
             {"TZ", "The time zone of the reading machine: --since and --until, the JSON "
                    "timestamp and the shipped messages' time stamps are local times."},
         }},
        {"FILES",
         {
             {"$XDG_RUNTIME_DIR/slotlog/debug.sock",
              "Linux: the socket of the debugger output, bound by slotlog monitor."},
             {"MODULE.INI", "A module's settings beside its own file (section LOGInitSettings); "
                            "slotlog ini explains how a module reads it."},
             {"/etc", "Linux: where a module looks for an INI file named without a folder (the "
                      "Windows directory on Windows)."},
         }},
        {"SEE ALSO",
         {
             {"", "less(1), tail(1), journalctl(1), jq(1), lnav(1), rsyslogd(8). The "
                  "documentation site (docs/ in the sources, built with mkdocs) describes the "
                  "library, the log file and every command at length."},
         }},
    };
}
