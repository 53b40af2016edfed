// Reading a log file while writers go on writing it: the file is opened for
// reading only and its slots handed out in order of writing, as they stood
// when the snapshot was taken.
//
// Writers lock the header block exclusively for each line. The snapshot
// takes a shared lock on it only for a look at the header and the size,
// some microseconds: once when it is taken, then after each chunk of slots
// it reads. Writers go on meanwhile, overwriting slots in order of writing
// from the oldest; comparing a chunk's look with the first tells how far
// they got, and the slots of the chunk up to there, which may hold their
// newer lines, are skipped (counted in `overwritten`), so that nothing newer
// than the snapshot is mixed into it. Writers that went once round the
// whole ring between two looks leave the marker where it was; the
// snapshot's newest line, which they overwrite last, is read again with
// every look to tell.
#ifndef SLOTLOG_READER_LOG_SNAPSHOT_H
#define SLOTLOG_READER_LOG_SNAPSHOT_H

#include <stdint.h>

#include "platform/platform.h"
#include "reader/ring_order.h"

// Results of opening and reading.
enum LogReadResult : uint32_t {
    LOG_READ_OK = 0,
    LOG_READ_MISSING = 1,   // no such file
    LOG_READ_DENIED = 2,    // no permission to read it
    LOG_READ_NOT_FILE = 3,  // a folder, device or pipe
    LOG_READ_FAILED = 4,    // the open or a read failed
    LOG_READ_BUSY = 5,      // the header stayed locked by writers
    LOG_READ_TOO_LONG = 6,  // the path is longer than the system takes
};

// A short text for a LogReadResult ("no such file", ...).
const char* LogReadResultText(uint32_t result);

// How long the shared lock was held.
struct LogLockStats {
    uint32_t holds;
    uint64_t totalMicroseconds;
    uint64_t longestMicroseconds;
};

// One slot handed out.
struct LogSlotView {
    uint32_t slot;       // from 1
    uint32_t position;   // in order of writing, from 0
    const char* bytes;   // SLOTLOG_SLOT_SIZE bytes, valid until the next call
    uint32_t afterGap;   // slots before it were skipped (overwritten meanwhile)
};

struct LogSnapshot {
    PlatformFile file;
    uint32_t locking;  // 0 where the file system keeps no locks
    LogLook look;      // when the snapshot was taken
    // The caller's buffer, one chunk.
    char* buffer;
    uint32_t bufferSlots;
    // Positions held in the buffer, and the next one to hand out.
    uint32_t chunkStart;
    uint32_t chunkLength;
    uint32_t next;
    int64_t overwrittenUpTo;  // highest position writers have reached, -1 none
    uint64_t newestHash;      // LogSlotHash of the newest slot when taken
    uint32_t gap;             // the next slot handed out follows skipped ones
    // Lines not handed out because writers had overwritten them first, and
    // whether the file was started afresh while being read (the rest is then
    // not read).
    uint32_t overwritten;
    uint32_t restarted;
    uint32_t failed;  // a read failed; the rest is not read
    LogLockStats lockStats;
};

// Opens `path` and takes the snapshot's look. The buffer holds the chunks
// (a multiple of SLOTLOG_SLOT_SIZE bytes, at least one slot); the caller
// keeps it while the snapshot is open. A file without a valid header opens
// too (look.headerValid 0): its slots are handed out from slot 1.
uint32_t LogSnapshotOpen(LogSnapshot* snapshot, const char* path, char* buffer,
                         uint32_t bufferBytes);
void LogSnapshotClose(LogSnapshot* snapshot);

// Positions in order of writing: every slot of the file, the separator's
// too (callers skip separator lines).
uint32_t LogSnapshotLength(const LogSnapshot* snapshot);

// The next slot in order of writing: 1 with `view` filled, 0 at the end (or
// when the file was started afresh, or a read failed, meanwhile). Peek
// gives the same slot again on the next call.
uint32_t LogSnapshotNext(LogSnapshot* snapshot, LogSlotView* view);
uint32_t LogSnapshotPeek(LogSnapshot* snapshot, LogSlotView* view);

// The slots from the next position on that are read already, for callers
// that go through many at a time: 1 with their bytes (`count` slots one
// after the other, `slot` the first's number, numbers rising one a slot)
// and whether slots before them were skipped; 0 at the end. Nothing is
// taken until LogSnapshotTake.
struct LogSlotRun {
    const char* bytes;
    uint32_t count;
    uint32_t slot;
    uint32_t position;
    uint32_t afterGap;
};
uint32_t LogSnapshotRun(LogSnapshot* snapshot, LogSlotRun* run);
void LogSnapshotTake(LogSnapshot* snapshot, uint32_t count);

// Goes on from `position` (clamped to the end).
void LogSnapshotSeek(LogSnapshot* snapshot, uint32_t position);

// FNV-1a over a slot's bytes: tells a slot that still holds a line from one
// that was overwritten.
uint64_t LogSlotHash(const char* bytes);

#endif  // SLOTLOG_READER_LOG_SNAPSHOT_H
