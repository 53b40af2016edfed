// The entries as the trace and the report show them: each with its kind and
// name, and a place on one time axis in microseconds from the earliest entry.
#ifndef SLOTLOG_TOOLS_TIMELINE_H
#define SLOTLOG_TOOLS_TIMELINE_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "entry_kind.h"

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
    int64_t stampUs;           // the time stamp on a continuous scale
    uint32_t file;             // index into Timeline::files
    std::vector<uint32_t> slots;
    std::string pid, tid;      // as written: 8 hexadecimal digits
    uint32_t pidNumber, tidNumber;
    std::string process, module, source;
    uint32_t line;
    std::string text;          // the entry's text, continuation lines joined
    EntryParts parts;
    uint64_t us;               // place on the time axis (PlaceOnTimeline)
};

struct Timeline {
    std::vector<TimelineFile> files;
    std::vector<TimelineEntry> entries;  // in the order the files are merged
    uint64_t lines;
    uint64_t errors;
    std::string first, last;   // earliest and latest time stamp
    uint64_t spanUs;
    std::string filters;       // the filters that chose the entries, as options
};

// Microseconds of "YY-MM-DD HH:MM:SS.cc" on a scale continuous across days,
// months and years (2000 to 2099). 1, or 0 when the text is no time stamp.
int TimeStampMicroseconds(const std::string& stamp, int64_t* us);

// Places every entry on the time axis. An entry stands at its time stamp,
// in microseconds from the earliest one; the file has only hundredths, so
// an entry whose thread has already placed one at or after that moment
// stands 1 µs after the thread's previous entry instead. Each thread's
// entries thus keep their order of writing: a run within one hundredth
// gets increasing offsets of 1 µs from the hundredth's start (a run would
// need 10,000 entries in a hundredth to reach the next one). No duration
// is made up. Also sets the time span, the error counts and each file's
// earliest and latest time stamp.
void PlaceOnTimeline(Timeline* timeline);

// Output collected in memory and written out in large pieces.
struct TimelineOutput {
    FILE* file;
    std::string pending;
    int failed;  // a write failed
};
void OutputText(TimelineOutput* output, const std::string& text);
void OutputFlush(TimelineOutput* output);

#endif  // SLOTLOG_TOOLS_TIMELINE_H
