// slotlog stats FILE...: what a log file holds: lines and ring, entries per
// module, process and thread, errors, the log sessions and their settings,
// and a bar chart of entries over time.
#include <stdio.h>
#include <string.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <memory>

#include "commands/command.h"
#include "system/pager.h"
#include "input/entry_filter.h"
#include "input/entry_input.h"
#include "text/escape.h"
#include "input/sessions.h"
#include "input/time_filter.h"

namespace {

const int kBarWidth = 50;

struct StatsOptions {
    std::vector<std::string> files;
    bool noPager = false;
};

struct ThreadKey {
    uint32_t processId;
    uint32_t threadId;
    bool operator<(const ThreadKey& other) const {
        return processId != other.processId ? processId < other.processId
                                            : threadId < other.threadId;
    }
};

struct FileStats {
    uint64_t entries = 0, continued = 0, raw = 0, errors = 0;
    bool timed = false;
    int64_t earliest = 0, latest = 0;
    std::map<std::string, uint64_t> modules;
    std::map<std::pair<std::string, uint32_t>, uint64_t> processes;
    std::map<ThreadKey, uint64_t> threads;
    std::map<int64_t, uint64_t> perSecond;  // entries by second since 2000
    SessionScanner sessions;

    void Add(const LogEntry& entry);
};

void FileStats::Add(const LogEntry& entry) {
    ++entries;
    for (uint32_t i = 0; i < entry.lineCount; ++i) {
        LogLineFields fields;
        const char* line = entry.lines + static_cast<size_t>(i) * SLOTLOG_SLOT_SIZE;
        uint32_t kind = ParseLogLine(line, &fields);
        sessions.Line(kind, fields, entry.slots[i]);
    }
    if (entry.kind == LOG_ENTRY_CONTINUED) ++continued;
    if (entry.kind == LOG_ENTRY_RAW) ++raw;
    if (entry.kind != LOG_ENTRY_FIRST) return;
    const LogLineFields& f = entry.fields;
    ++modules[std::string(f.module, f.moduleLength)];
    ++processes[{std::string(f.process, f.processLength), f.processId}];
    ++threads[{f.processId, f.threadId}];
    if (IsErrorEntry(f)) ++errors;
    int64_t time;
    if (StampTime(f.stamp, &time)) {
        if (!timed || time < earliest) earliest = time;
        if (!timed || time > latest) latest = time;
        timed = true;
        ++perSecond[time / 100];
    }
}

// Rows sorted by count, most first, then by name.
template <typename Key>
std::vector<std::pair<Key, uint64_t>> ByCount(const std::map<Key, uint64_t>& counts) {
    std::vector<std::pair<Key, uint64_t>> rows(counts.begin(), counts.end());
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return rows;
}

void Line(Output* out, const std::string& text) { out->Write(text + "\n"); }


std::string Padded(const std::string& text, size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The chart's unit: the smallest of second, minute, hour and day that keeps
// it within about a hundred rows.
void ChartUnit(int64_t span, int64_t* seconds, const char** name, size_t* labelLength) {
    if (span < 120 * 100) {
        *seconds = 1, *name = "second", *labelLength = 17;
    } else if (span < 120 * 60 * 100) {
        *seconds = 60, *name = "minute", *labelLength = 14;
    } else if (span < 96 * 3600 * 100) {
        *seconds = 3600, *name = "hour", *labelLength = 11;
    } else {
        *seconds = 86400, *name = "day", *labelLength = 8;
    }
}

void PrintChart(Output* out, const FileStats& stats) {
    int64_t unit;
    const char* name;
    size_t labelLength;
    ChartUnit(stats.latest - stats.earliest, &unit, &name, &labelLength);
    int64_t first = stats.earliest / 100 / unit;
    int64_t last = stats.latest / 100 / unit;
    std::vector<uint64_t> buckets(static_cast<size_t>(last - first + 1), 0);
    for (const auto& [second, count] : stats.perSecond) {
        buckets[static_cast<size_t>(second / unit - first)] += count;
    }
    uint64_t most = *std::max_element(buckets.begin(), buckets.end());
    Line(out, std::string("  entries per ") + name + ":");
    for (size_t i = 0; i < buckets.size(); ++i) {
        int64_t start = (first + static_cast<int64_t>(i)) * unit * 100;
        int width = most == 0 ? 0 : static_cast<int>((buckets[i] * kBarWidth + most - 1) / most);
        Line(out, "    " + FormatStampTime(start, labelLength) + " |" + std::string(width, '#') +
                      std::string(kBarWidth - width, ' ') + "| " + std::to_string(buckets[i]));
    }
}

void PrintStats(Output* out, const std::string& path, const LogLook& look, const FileStats& s) {
    Line(out, ShownText(path) + ":");
    bool wrapped = RingWrapped(&look);
    Line(out, "  lines: " + std::to_string(look.count) +
                  (wrapped ? ", wrapped (the next line goes to slot " +
                                 std::to_string(look.marker) + ")"
                           : ", not wrapped") +
                  "; " + std::to_string(look.size) + " bytes");
    Line(out, "  entries: " + std::to_string(s.entries) + " (" +
                  std::to_string(s.entries - s.continued - s.raw) + " with a first line, " +
                  std::to_string(s.continued) + " continued from an overwritten line, " +
                  std::to_string(s.raw) + " unparsable)");
    if (s.timed) {
        Line(out, "  time span: " + FormatStampTime(s.earliest) + " to " +
                      FormatStampTime(s.latest) + " (" + FormatSpan(s.latest - s.earliest) + ")");
    }
    Line(out, "  error entries: " + std::to_string(s.errors));
    Line(out, "  entries per module:");
    for (const auto& [module, count] : ByCount(s.modules)) {
        Line(out, "    " + Padded(ShownText(module), 14) + std::to_string(count));
    }
    Line(out, "  entries per process:");
    for (const auto& [process, count] : ByCount(s.processes)) {
        Line(out, "    " + Padded(ShownText(process.first) + " pid " + IdText(process.second), 30) +
                      std::to_string(count));
    }
    Line(out, "  entries per thread:");
    for (const auto& [thread, count] : ByCount(s.threads)) {
        Line(out, "    " + Padded("pid " + IdText(thread.processId) + " tid " +
                                      IdText(thread.threadId), 30) +
                      std::to_string(count));
    }
    Line(out, "  log sessions: " + std::to_string(s.sessions.Sessions().size()));
    for (const LogSession& session : s.sessions.Sessions()) {
        auto value = [](const std::string& shown) { return shown.empty() ? "-" : shown; };
        std::string text = "    " + session.stamp + " " + ShownText(session.module) + " (pid " +
                           IdText(session.processId) + ", slot " +
                           std::to_string(session.slot) + "): WrapAtMax " +
                           value(ShownText(session.wrapAtMax)) + ", MaxLines " +
                           value(ShownText(session.maxLines)) + ", Timeout " +
                           value(ShownText(session.timeout));
        if (session.errorLines > 0) {
            text += ", " + std::to_string(session.errorLines) + " invalid settings";
        }
        Line(out, text);
    }
    for (const std::string& warning : s.sessions.Warnings(look.count)) {
        Line(out, "  warning: " + warning);
    }
    if (s.timed) PrintChart(out, s);
}

int RunStats(const StatsOptions& options) {
    Pager pager;
    Output out(pager.Start(options.noPager));
    int code = kExitOk;
    for (const std::string& path : options.files) {
        EntryInput input;
        uint32_t result = input.Open(path);
        if (result != LOG_READ_OK) {
            out.Flush();
            ReportOpenFailure(path, result);
            code = kExitTrouble;
            continue;
        }
        FileStats stats;
        LogEntry entry;
        while (input.Next(&entry)) stats.Add(entry);
        PrintStats(&out, path, input.Snapshot().look, stats);
        out.Flush();
        input.ReportShortfall();
    }
    return code;
}

}  // namespace

CommandRun AddStatsCommand(CLI::App* app) {
    auto options = std::make_shared<StatsOptions>();
    CLI::App* command = app->add_subcommand(
        "stats", "What log files hold: lines, entries per module, process and thread, errors, "
                 "log sessions with their settings, entries over time");
    command->add_option("FILE", options->files, "Log files")->required();
    AddPagerOption(command, &options->noPager);
    return [options] { return RunStats(*options); };
}
