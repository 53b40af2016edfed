// Entries of one or more log files in the order `cat` shows them: each
// file's own order of writing, several files merged by time stamp, and only
// those that pass a filter.
#ifndef SLOTLOG_TOOLS_ENTRY_MERGE_H
#define SLOTLOG_TOOLS_ENTRY_MERGE_H

#include <memory>
#include <string>
#include <vector>

#include "input/entry_filter.h"
#include "input/entry_text.h"
#include "input/entry_input.h"

struct MergedEntry {
    const LogEntry* entry;  // valid until the next call of Next
    size_t input;           // which of the files that opened
    EntryText text;         // the joined text, when asked for or filtered on
};

class EntryMerge {
public:
    // Opens the files; one that cannot be opened is reported on standard
    // error and left out. False when any could not be.
    bool Open(const std::vector<std::string>& paths);

    size_t Inputs() const { return inputs_.size(); }
    EntryInput& Input(size_t index) { return inputs_[index]->input; }

    // Tells --since and --until relative to the newest entry its time.
    void PrepareFilter(EntryFilter* filter);

    // The next entry that passes `filter`, with its text when `withText`
    // (or when the filter looks at it). An entry without a time stamp sorts
    // with the one before it in its file; of equal times the earlier file's
    // comes first.
    bool Next(const EntryFilter& filter, bool withText, MergedEntry* merged);

    // Says on standard error what kept each snapshot from being read whole.
    void ReportShortfalls();

private:
    struct Source {
        EntryInput input;
        LogEntry entry;
        bool has = false;
        int64_t time = INT64_MIN;
        void Advance(bool timed);
    };
    std::vector<std::unique_ptr<Source>> inputs_;
    Source* taken_ = nullptr;  // handed out last: advanced at the next call
    bool started_ = false;
    std::string joined_;
};

#endif  // SLOTLOG_TOOLS_ENTRY_MERGE_H
