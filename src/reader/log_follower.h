// Following a log file as writers add lines and the ring moves: each look
// delivers the entries written since the last one, once and in order.
//
// The follower remembers the last line it delivered (its slot and a hash of
// its bytes) and the look at which it did. At the next look that line is
// found again at its slot and everything after it in order of writing is
// new. Writers reach it again only after going once round the ring, so
// when it is gone, every line now in the file is new and the lines between
// were lost to the ring; a file that got shorter was started afresh, unless
// it appends and the first lines of entries it delivered last are still in
// place: another program cut it short, and it goes on after them.
#ifndef SLOTLOG_READER_LOG_FOLLOWER_H
#define SLOTLOG_READER_LOG_FOLLOWER_H

#include <stdint.h>

#include "logfile/log_format.h"
#include "reader/log_entries.h"
#include "reader/ring_order.h"

// What a follower keeps between two looks: plain data, so that it can be
// saved and a later follower goes on after the last line delivered.
struct LogFollowState {
    uint32_t anchorSlot;  // the last line delivered, 0 for none yet
    uint64_t anchorHash;  // LogSlotHash of its bytes
    char anchorStamp[SLOTLOG_STAMP_WIDTH + 1];  // its entry's time stamp, or ""
    LogLook look;         // the look that delivered it
    // The newest line at the last look, when the entry it ends was held
    // back (its continuation lines may still come): delivered at the next
    // look that finds it still the newest. heldSlot 0: nothing held.
    uint32_t heldSlot;
    uint64_t heldHash;
    uint32_t seen;         // 1 once the file has been read
    uint32_t unavailable;  // a LogFollowEvent GONE or DAMAGED at the last look, else 0
    // The last entries delivered, newest at recent[(recentNext + 7) % 8]:
    // where another program cut an appending file short, through the
    // anchor, the newest of them still in place is where to go on. Not
    // saved; a resumed follower has none.
    struct Delivered {
        uint32_t firstSlot;  // its first line, stamped, so never repeated by chance
        uint64_t firstHash;
        uint32_t endSlot;    // its last line
    } recent[8];
    uint32_t recentNext;
    uint32_t recentCount;
};

enum LogFollowEvent : uint32_t {
    LOG_FOLLOW_GONE = 1,       // the file cannot be read (`reason`: a LogReadResult)
    LOG_FOLLOW_DAMAGED = 2,    // its header is not valid
    LOG_FOLLOW_RESTARTED = 3,  // started afresh: what follows is from its new start
    LOG_FOLLOW_LOST = 4,       // `count` lines were overwritten before they were read
    LOG_FOLLOW_CUT = 5,        // another program cut the file short through `count` lines
                               // already delivered; what follows comes after the rest
};

// Where a follower delivers: every entry, and every event once when it
// happens. While the sink has an entry, the state already counts it (and
// the look it came with) as delivered: saved then, it lets a later
// follower go on after that entry. `atLeast` 1: `count` is a lower bound, as writers may have gone
// round the ring more often than the looks can tell.
struct LogFollowSink {
    void* context;
    void (*entry)(void* context, const LogEntry* entry);
    void (*event)(void* context, uint32_t event, uint64_t count, uint32_t atLeast,
                  uint32_t reason);
};

// The caller's memory: a chunk buffer for the snapshot and room for the
// lines of one entry.
struct LogFollowBuffers {
    char* chunk;
    uint32_t chunkBytes;
    char* lines;
    uint32_t* slots;
    uint32_t lineCapacity;
};

// The first look: delivers the last `lastEntries` entries of the file (all
// of them when it holds fewer) and sets the state to go on after them.
// Returns a LogReadResult.
uint32_t LogFollowStart(LogFollowState* state, const char* path, uint32_t lastEntries,
                        const LogFollowBuffers* buffers, const LogFollowSink* sink,
                        uint32_t flush);

// A later look: delivers what was written since the last one. Without
// `flush` the last entry is held back for one look, as its continuation
// lines may still be coming, and a file with an invalid header is waited
// for (writers start it afresh); with `flush` everything is delivered, a
// damaged file in slot order. Returns a LogReadResult.
uint32_t LogFollowPoll(LogFollowState* state, const char* path, const LogFollowBuffers* buffers,
                       const LogFollowSink* sink, uint32_t flush);

#endif  // SLOTLOG_READER_LOG_FOLLOWER_H
