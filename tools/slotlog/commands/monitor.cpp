// slotlog monitor: the debugger output of every slotlog module of this
// user (Linux: the monitor socket) or this session (Windows: the
// DBWIN_BUFFER protocol), each string with its sender's process id.
#include <stdio.h>
#include <string.h>

#include <CLI/CLI.hpp>
#include <memory>

#include "commands/command.h"
#include "input/entry_filter.h"
#include "text/escape.h"
#include "frame/report.h"
#include "logfile/log_format.h"
#include "output/entry_format.h"
#include "output/output.h"
#include "system/stop_signal.h"
#include "system/terminal.h"
#include "platform/debug_monitor.h"

namespace {

struct MonitorOptions {
    std::string pid;
    bool errors = false;
    bool separators = false;
    bool raw = false;
    std::string colour = "auto";
};

class MonitorPrinter {
public:
    MonitorPrinter(Output* out, const MonitorOptions& options, bool colour)
        : out_(out), options_(options), colour_(colour) {}

    // One string as it came: a mirrored log line (200 bytes, or 400 with the
    // separator line behind it) or an error line ending in a line feed.
    void Print(uint32_t sender, const char* text, size_t length) {
        size_t at = 0;
        bool afterLine = false;
        while (at < length) {
            size_t end = at;
            while (end < length && text[end] != '\n') ++end;
            size_t next = end < length ? end + 1 : end;
            if (end > at && text[end - 1] == '\r') --end;
            bool separator = next - at == SLOTLOG_SLOT_SIZE && LogIsSeparatorLine(text + at);
            if (!(separator && afterLine && !options_.separators)) {
                Line(sender, text + at, end - at, next - at == SLOTLOG_SLOT_SIZE);
            }
            afterLine = true;
            at = next;
        }
        out_->Flush();
    }

    // The monitor's own line for strings the sender dropped because the
    // monitor fell behind (shown with --errors too: some may have been
    // errors).
    void Missed(uint32_t sender, uint32_t count) {
        char* at = out_->Reserve(96);
        at += snprintf(at, 96, "[%08lX] slotlog monitor: missed %lu strings\n",
                       static_cast<unsigned long>(sender), static_cast<unsigned long>(count));
        out_->Commit(at);
    }

private:
    // `slot`: the text is a whole slot, a mirrored log line.
    void Line(uint32_t sender, const char* text, size_t length, bool slot) {
        static const char kMark[] = SLOTLOG_LOG_ERROR_MARK;
        const bool logError = length >= sizeof kMark - 1 && memcmp(text, kMark, sizeof kMark - 1) == 0;
        if (options_.errors && !logError) return;
        size_t trimmed = LogTrimmedLength(text, static_cast<uint32_t>(length));
        char* at = out_->Reserve(ShownCapacity(trimmed) + kColouredLineExtra + 16);
        // The sender's id as the file and every other view show ids.
        at += snprintf(at, 16, "[%08lX] ", static_cast<unsigned long>(sender));
        if (colour_ && logError) {
            at = AppendRedText(at, text, trimmed, false);
        } else if (colour_ && slot) {
            // The colours of cat: the stamp dim, the module bold, errors red.
            LogLineFields fields;
            bool first = ParseLogLine(text, &fields) == LOG_LINE_FIRST;
            at = AppendColouredLine(at, text, trimmed, first, first && IsErrorEntry(fields), false);
        } else {
            at = AppendShownOrRaw(at, text, trimmed, options_.raw);
        }
        *at++ = '\n';
        out_->Commit(at);
    }

    Output* out_;
    const MonitorOptions& options_;
    bool colour_;
};

int RunMonitor(const MonitorOptions& options) {
    uint32_t onlyPid = 0;
    if (!options.pid.empty() && !ParseId(options.pid, &onlyPid)) {
        return UsageError("monitor", "--pid: '" + options.pid + "' is no process id");
    }
    DebugMonitor* monitor = nullptr;
    char error[512];
    if (DebugMonitorOpen(&monitor, error, sizeof error) != DEBUG_MONITOR_OPENED) {
        fprintf(stderr, "slotlog monitor: %s\n", error);
        return kExitTrouble;
    }
    CatchStopSignals();
    fprintf(stderr, "slotlog monitor: listening (Ctrl-C ends)\n");

    Output out;
    ColourChoice choice = ColourChoice::Auto;
    ParseColourChoice(options.colour, &choice);  // checked with the arguments
    MonitorPrinter printer(&out, options, !options.raw && UseColour(choice));
    static char data[65536];
    while (!StopRequested() && !out.Failed()) {
        uint32_t sender = 0;
        uint32_t missed = 0;
        long received = DebugMonitorReceive(monitor, data, sizeof data, &sender, &missed, 200);
        if (received < 0) continue;
        if (onlyPid != 0 && sender != onlyPid) continue;
        if (missed != 0) printer.Missed(sender, missed);
        printer.Print(sender, data, static_cast<size_t>(received));
    }
    DebugMonitorClose(monitor);
    return kExitOk;
}

}  // namespace

CommandRun AddMonitorCommand(CLI::App* app) {
    auto options = std::make_shared<MonitorOptions>();
    CLI::App* command = app->add_subcommand(
        "monitor", "Show the debugger output: every line modules mirror and every \"****LOG "
                   "ERROR\" line, with the sender's process id in hexadecimal as the log files "
                   "show ids, until Ctrl-C");
    command->add_option("--pid", options->pid, "Only strings of this process (as cat's --pid)");
    command->add_flag("--errors", options->errors, "Only \"****LOG ERROR\" lines");
    command->add_flag("--separators", options->separators,
                      "Also the separator line that follows a mirrored line in a wrapped ring");
    command->add_flag("--raw", options->raw,
                      "Write the strings as they are, control characters included");
    command
        ->add_option("--color,--colour", options->colour,
                     "Colour as cat does (time stamps dim, the module bold, errors and \"****LOG "
                     "ERROR\" lines red): auto (on a terminal, unless NO_COLOR is set; the "
                     "default), always or never")
        ->check(CLI::IsMember({"auto", "always", "never"}));
    return [options] { return RunMonitor(*options); };
}
