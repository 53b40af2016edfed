// Which entries a command shows: the --module, --process, --pid, --tid,
// --source, --grep, --since, --until and --errors options. Each option may
// be given more than once; an entry is shown when it matches one value of
// every option given. Entries without a first line (continued or raw) have
// no fields: they pass only filters on their text.
#ifndef SLOTLOG_TOOLS_ENTRY_FILTER_H
#define SLOTLOG_TOOLS_ENTRY_FILTER_H

#include <stdint.h>

#include <string>
#include <vector>

#include "input/entry_text.h"
#include "reader/log_entries.h"
#include "input/time_filter.h"

namespace CLI {
class App;
}

struct EntryFilterOptions {
    std::vector<std::string> modules;
    std::vector<std::string> processes;
    std::vector<std::string> pids;
    std::vector<std::string> tids;
    std::vector<std::string> sources;
    std::vector<std::string> greps;
    bool ignoreCase = false;  // --grep in any case (ASCII letters)
    std::string since;
    std::string until;
    bool errors = false;
};

void AddFilterOptions(CLI::App* command, EntryFilterOptions* options);

// Whether the entry is an error entry: its text begins with "****ERROR".
bool IsErrorEntry(const LogLineFields& fields);

// A process or thread id as the options take it: decimal, or hexadecimal
// with "0x" or in the file's own form of eight hexadecimal digits.
bool ParseId(const std::string& text, uint32_t* id);

class EntryFilter {
public:
    // False with a message when a value is not one the option takes.
    bool Prepare(const EntryFilterOptions& options, std::string* error);

    // --since and --until relative to the newest entry need its time first.
    bool NeedsNewest() const;
    void SetNewest(int64_t newest);

    // Whether any filter was given.
    bool Any() const { return fields_ || !greps_.empty(); }

    // --grep looks at the entry's joined text.
    bool NeedsText() const { return !greps_.empty(); }
    bool Matches(const LogEntry& entry, const EntryText& text) const;

private:
    std::vector<std::string> modules_;
    std::vector<std::string> processes_;
    std::vector<std::string> sources_;
    std::vector<uint32_t> pids_;
    std::vector<uint32_t> tids_;
    std::vector<std::string> greps_;  // lower case with ignoreCase_
    bool ignoreCase_ = false;
    mutable std::string lowered_;
    TimeBound since_;
    TimeBound until_;
    int64_t first_ = INT64_MIN;
    int64_t last_ = INT64_MAX;
    bool errors_ = false;
    bool fields_ = false;  // any filter on the first line's fields
};

#endif  // SLOTLOG_TOOLS_ENTRY_FILTER_H
