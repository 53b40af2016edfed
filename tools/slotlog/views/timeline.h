// The entries as the trace and the report show them: each with its kind and
// name, and a place on one time axis in microseconds from the earliest entry.
#ifndef SLOTLOG_TOOLS_TIMELINE_H
#define SLOTLOG_TOOLS_TIMELINE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "input/entry_filter.h"
#include "input/entry_kind.h"
#include "output/output.h"

struct TimelineFile {
    std::string path;     // as given on the command line
    uint64_t lines;       // line slots in the file
    uint64_t entries;     // entries of this file in the timeline
    uint64_t errors;
    bool wrapped;
    uint32_t marker;
    std::string first, last;  // earliest and latest time stamp of its entries
};

struct TimelineEntry {
    std::string time;          // the time stamp as written
    int64_t stamp;             // centiseconds since 2000 (StampTime)
    uint32_t file;             // index into Timeline::files
    std::vector<uint32_t> slots;
    std::string pid, tid;      // as written: 8 hexadecimal digits
    uint32_t pidNumber, tidNumber;
    std::string process, module, source;
    uint32_t line;
    std::string text;          // the entry's text, continuation lines joined
    EntryParts parts;
    uint64_t us;               // place on the time axis
};

struct Timeline {
    std::vector<TimelineFile> files;
    std::vector<TimelineEntry> entries;  // in the order `cat` shows them
    uint64_t lines = 0;
    uint64_t errors = 0;
    // Entries that chose to be shown but have no first line (continuation
    // lines whose first line is gone, slots that do not parse): no time,
    // process or thread to show them by, so they are counted only.
    uint64_t leftOut = 0;
    std::string first, last;   // earliest and latest time stamp
    uint64_t spanUs = 0;
    std::string filters;       // the filters that chose the entries, as options
};

// Reads the files' entries that pass the filter, as `cat` merges them, and
// places them on the time axis. An entry stands at its time stamp, in
// microseconds from the earliest one; since the file has only hundredths,
// an entry whose thread has placed one at or after that moment already
// stands 1 µs after the thread's previous entry instead. Each thread's
// entries so keep their order of writing: a run within one hundredth gets
// offsets of 0, 1, 2 ... µs (a run would need 10,000 entries in one
// hundredth to reach the next). No duration is made up. False when a file
// could not be opened (reported on standard error; the others are read).
bool ReadTimeline(const std::vector<std::string>& files, const EntryFilterOptions& options,
                  EntryFilter* filter, Timeline* timeline);

#endif  // SLOTLOG_TOOLS_TIMELINE_H
