// What `slotlog tail` passes on of each file: the entries that match cat's
// filters, after the first `skip` of them (-n +N, or the last N of those
// that match), and every event; a header line naming the file whenever the
// output turns to another of several files.
#ifndef SLOTLOG_TOOLS_FILTERING_SINK_H
#define SLOTLOG_TOOLS_FILTERING_SINK_H

#include <stdint.h>

#include <string>

#include "input/entry_filter.h"
#include "output/output.h"
#include "ship/follow_sink.h"

class FilteringSink : public ForwardingSink {
public:
    // `inner` may be null: the entries are only counted.
    FilteringSink(FollowSink* inner, const EntryFilter* filter)
        : ForwardingSink(inner), filter_(filter) {}
    void Skip(uint64_t count) { skip_ = count; }
    uint64_t Matched() const { return matched_; }
    void Entry(const LogEntry& entry) override;
    void Event(uint32_t event, uint64_t count, uint32_t atLeast, uint32_t reason) override;

private:
    const EntryFilter* filter_;
    uint64_t skip_ = 0;
    uint64_t matched_ = 0;
    std::string joined_;
};

// "==> name <==" before the entries and notices of a file when the one
// printed last was another, as tail(1) does for several files.
class FileHeaderSink : public ForwardingSink {
public:
    // `current` is shared by the files of one output: the index of the one
    // printed last.
    FileHeaderSink(FollowSink* inner, Output* out, const std::string& name, size_t index,
                   size_t* current)
        : ForwardingSink(inner), out_(out), name_(name), index_(index), current_(current) {}
    void Entry(const LogEntry& entry) override;
    void Event(uint32_t event, uint64_t count, uint32_t atLeast, uint32_t reason) override;

private:
    void Header();
    Output* out_;
    std::string name_;
    size_t index_;
    size_t* current_;
};

#endif  // SLOTLOG_TOOLS_FILTERING_SINK_H
