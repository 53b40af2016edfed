#include "views/timeline.h"

#include <stdio.h>

#include <unordered_map>

#include "input/entry_merge.h"
#include "input/time_filter.h"
#include "output/entry_format.h"

namespace {

TimelineEntry EntryOf(const MergedEntry& merged) {
    const LogEntry& entry = *merged.entry;
    const LogLineFields& f = entry.fields;
    TimelineEntry out;
    out.time.assign(f.stamp, SLOTLOG_STAMP_WIDTH);
    if (!StampTime(f.stamp, &out.stamp)) out.stamp = 0;
    out.file = static_cast<uint32_t>(merged.input);
    out.slots.assign(entry.slots, entry.slots + entry.lineCount);
    out.pidNumber = f.processId;
    out.tidNumber = f.threadId;
    out.pid = IdText(f.processId);
    out.tid = IdText(f.threadId);
    out.process.assign(f.process, f.processLength);
    out.module.assign(f.module, f.moduleLength);
    out.source.assign(f.source, f.sourceLength);
    out.line = f.sourceLine;
    // The joined text begins as its first line does, with the lead-in.
    size_t start = 0;
    while (start < merged.text.length && merged.text.text[start] == ' ') ++start;
    out.text.assign(merged.text.text + start, merged.text.length - start);
    out.parts = ReadEntryParts(entry);
    return out;
}

// Places the entries, counts errors and finds the earliest and latest
// time stamps, of all and of each file.
void PlaceEntries(Timeline* timeline) {
    std::vector<TimelineEntry>& entries = timeline->entries;
    size_t earliest = 0, latest = 0;
    for (size_t at = 1; at < entries.size(); ++at) {
        if (entries[at].stamp < entries[earliest].stamp) earliest = at;
        if (entries[at].stamp > entries[latest].stamp) latest = at;
    }
    std::unordered_map<uint64_t, uint64_t> previous;  // thread -> its last place
    std::vector<size_t> fileFirst(timeline->files.size()), fileLast(timeline->files.size());
    for (size_t at = 0; at < entries.size(); ++at) {
        TimelineEntry& entry = entries[at];
        uint64_t place = static_cast<uint64_t>(entry.stamp - entries[earliest].stamp) * 10000;
        const uint64_t thread = static_cast<uint64_t>(entry.pidNumber) << 32 | entry.tidNumber;
        auto found = previous.find(thread);
        if (found != previous.end() && found->second >= place) place = found->second + 1;
        previous[thread] = place;
        entry.us = place;

        const uint64_t error = entry.parts.kind == KIND_ERROR ? 1 : 0;
        timeline->errors += error;
        TimelineFile& file = timeline->files[entry.file];
        if (file.entries == 0 || entry.stamp < entries[fileFirst[entry.file]].stamp) fileFirst[entry.file] = at;
        if (file.entries == 0 || entry.stamp > entries[fileLast[entry.file]].stamp) fileLast[entry.file] = at;
        file.entries += 1;
        file.errors += error;
    }
    for (size_t f = 0; f < timeline->files.size(); ++f) {
        if (timeline->files[f].entries == 0) continue;
        timeline->files[f].first = entries[fileFirst[f]].time;
        timeline->files[f].last = entries[fileLast[f]].time;
    }
    if (entries.empty()) return;
    timeline->first = entries[earliest].time;
    timeline->last = entries[latest].time;
    timeline->spanUs = static_cast<uint64_t>(entries[latest].stamp - entries[earliest].stamp) * 10000;
}

// The filters as the options that give them, for the reader of the output.
std::string FiltersText(const EntryFilterOptions& options) {
    std::string text;
    auto add = [&text](const char* option, const std::string& value) {
        text += (text.empty() ? "" : " ") + std::string(option) + " " + value;
    };
    for (const std::string& value : options.modules) add("--module", value);
    for (const std::string& value : options.processes) add("--process", value);
    for (const std::string& value : options.pids) add("--pid", value);
    for (const std::string& value : options.tids) add("--tid", value);
    for (const std::string& value : options.sources) add("--source", value);
    for (const std::string& value : options.greps) add("--grep", value);
    if (!options.since.empty()) add("--since", options.since);
    if (!options.until.empty()) add("--until", options.until);
    if (options.errors) text += text.empty() ? "--errors" : " --errors";
    return text;
}

}  // namespace

bool ReadTimeline(const std::vector<std::string>& files, const EntryFilterOptions& options,
                  EntryFilter* filter, Timeline* timeline) {
    EntryMerge merge;
    const bool opened = merge.Open(files);
    merge.PrepareFilter(filter);
    for (size_t i = 0; i < merge.Inputs(); ++i) {
        const LogLook& look = merge.Input(i).Snapshot().look;
        TimelineFile file;
        file.path = merge.Input(i).Path();
        file.lines = look.count;
        file.entries = file.errors = 0;
        file.wrapped = RingWrapped(&look);
        file.marker = look.marker;
        timeline->lines += look.count;
        timeline->files.push_back(file);
    }
    MergedEntry merged;
    while (merge.Next(*filter, true, &merged)) {
        if (merged.entry->kind != LOG_ENTRY_FIRST) {
            ++timeline->leftOut;
            continue;
        }
        timeline->entries.push_back(EntryOf(merged));
    }
    merge.ReportShortfalls();
    timeline->filters = FiltersText(options);
    PlaceEntries(timeline);
    return opened;
}
