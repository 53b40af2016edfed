// One log file read entry by entry in order of writing, with the buffers
// that takes.
#ifndef SLOTLOG_TOOLS_ENTRY_INPUT_H
#define SLOTLOG_TOOLS_ENTRY_INPUT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "reader/log_entries.h"
#include "reader/log_follower.h"

// Sizes of the reading buffers: chunks of about a megabyte, and entries of
// up to this many lines (a longer one comes in parts).
enum : uint32_t {
    kChunkBytes = (1u << 20) / SLOTLOG_SLOT_SIZE * SLOTLOG_SLOT_SIZE,
    kEntryLines = 4096,
};

class EntryInput {
public:
    EntryInput();
    ~EntryInput();
    EntryInput(const EntryInput&) = delete;
    EntryInput& operator=(const EntryInput&) = delete;

    // A LogReadResult.
    uint32_t Open(const std::string& path);
    void Close();
    bool Next(LogEntry* entry) { return LogEntryNext(&reader_, entry) != 0; }
    void Seek(uint32_t position);
    const LogSnapshot& Snapshot() const { return snapshot_; }
    // For reading the slots themselves instead of entries.
    LogSnapshot* Slots() { return &snapshot_; }
    const std::string& Path() const { return path_; }

    // Says on standard error what kept the snapshot from being read whole.
    void ReportShortfall() const;

private:
    std::string path_;
    std::vector<char> chunk_;
    std::vector<char> lines_;
    std::vector<uint32_t> slots_;
    LogSnapshot snapshot_;
    LogEntryReader reader_;
    bool open_ = false;
};

// The follower's buffers, owned.
struct FollowBuffers {
    FollowBuffers();
    std::vector<char> chunk;
    std::vector<char> lines;
    std::vector<uint32_t> slots;
    LogFollowBuffers view;
};

// "slotlog: cannot open FILE: reason" on standard error.
void ReportOpenFailure(const std::string& path, uint32_t result);

#endif  // SLOTLOG_TOOLS_ENTRY_INPUT_H
