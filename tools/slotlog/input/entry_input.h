// One log file read entry by entry in order of writing, with the buffers
// that takes.
#ifndef SLOTLOG_TOOLS_ENTRY_INPUT_H
#define SLOTLOG_TOOLS_ENTRY_INPUT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "input/stream_copy.h"
#include "reader/log_entries.h"
#include "reader/log_follower.h"

// Sizes of the reading buffers: chunks of about a megabyte, and entries of
// up to this many lines (a longer one comes in parts).
enum : uint32_t {
    kChunkBytes = (1u << 20) / SLOTLOG_SLOT_SIZE * SLOTLOG_SLOT_SIZE,
    kEntryLines = 4096,
};

// Results of OpenLogSnapshot beyond the reader's LogReadResult.
enum : uint32_t {
    kOpenNotALog = 0x100,   // neither empty, nor with a valid header, nor like a log file
    kOpenReported = 0x101,  // a stream that could not be copied, said already
};

// Opens a log file as the commands read it: "-" (standard input) and other
// streams through a temporary copy in `copy`. With `logsOnly`, a file that
// is not a log file by the store's own rule (an empty file, a valid header,
// or LooksLikeLogFile) is refused with kOpenNotALog.
uint32_t OpenLogSnapshot(LogSnapshot* snapshot, const std::string& path, char* buffer,
                         uint32_t bufferBytes, StreamCopy* copy, bool logsOnly);

class EntryInput {
public:
    EntryInput();
    ~EntryInput();
    EntryInput(const EntryInput&) = delete;
    EntryInput& operator=(const EntryInput&) = delete;

    // A LogReadResult.
    uint32_t Open(const std::string& path);
    void Close();
    bool Next(LogEntry* entry) {
        if (LogEntryNext(&reader_, entry) == 0) return false;
        if (entry->kind == LOG_ENTRY_RAW) ++unparsed_;
        return true;
    }
    void Seek(uint32_t position);
    const LogSnapshot& Snapshot() const { return snapshot_; }
    // For reading the slots themselves instead of entries.
    LogSnapshot* Slots() { return &snapshot_; }
    const std::string& Path() const { return path_; }

    // Slots that do not parse, counted by a reader of the slots themselves
    // (Next counts those it gives as entries).
    void CountUnparsed(uint64_t slots) { unparsed_ += slots; }

    // Says on standard error what kept the snapshot from being read whole,
    // and in one line the problems that `slotlog check` lists of what was
    // read: a header that is not valid, slots that do not parse, a line cut
    // short at the end, a marker beyond the file.
    void ReportShortfall() const;

private:
    std::string path_;
    StreamCopy copy_;
    std::vector<char> chunk_;
    std::vector<char> lines_;
    std::vector<uint32_t> slots_;
    LogSnapshot snapshot_;
    LogEntryReader reader_;
    uint64_t unparsed_ = 0;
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

// "slotlog: cannot open FILE: reason" on standard error, the name escaped
// as cat escapes text.
void ReportOpenFailure(const std::string& path, uint32_t result);

#endif  // SLOTLOG_TOOLS_ENTRY_INPUT_H
