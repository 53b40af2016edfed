#include "reader/log_snapshot.h"

#include <string.h>

#include "logfile/log_format.h"

namespace {

// Attempts at the shared lock, about a millisecond apart: writers hold the
// header lock for one line at a time, so it is free again within moments
// unless something holds it for good.
const uint32_t kLockAttempts = 5000;

uint32_t LockHeader(LogSnapshot* snapshot) {
    if (!snapshot->locking) return 1;
    for (uint32_t attempt = 0; attempt < kLockAttempts; ++attempt) {
        uint32_t result = PlatformFileLockShared(snapshot->file, 0, SLOTLOG_HEADER_SIZE);
        if (result == PLATFORM_LOCK_TAKEN) return 1;
        if (result == PLATFORM_LOCK_UNSUPPORTED) {
            // Read-only media and some network file systems keep no locks;
            // nobody can be writing there in the first case.
            snapshot->locking = 0;
            return 1;
        }
        PlatformSleep(1);
    }
    return 0;
}

void UnlockHeader(LogSnapshot* snapshot, uint64_t lockedAt) {
    if (!snapshot->locking) return;
    PlatformFileUnlock(snapshot->file, 0, SLOTLOG_HEADER_SIZE);
    uint64_t held = PlatformMonotonicMicroseconds() - lockedAt;
    LogLockStats* stats = &snapshot->lockStats;
    ++stats->holds;
    stats->totalMicroseconds += held;
    if (held > stats->longestMicroseconds) stats->longestMicroseconds = held;
}

// The header and the size; called with the lock held.
int ReadLook(PlatformFile file, LogLook* look) {
    char header[SLOTLOG_HEADER_SIZE];
    uint32_t got = 0;
    uint64_t size = 0;
    memset(look, 0, sizeof *look);
    if (!PlatformFileReadAt(file, 0, header, sizeof header, &got) || !PlatformFileSize(file, &size)) {
        return 0;
    }
    look->size = size;
    uint64_t slots = LogSlotCount(size);
    look->count = slots > SLOTLOG_MAX_SLOTS ? SLOTLOG_MAX_SLOTS : static_cast<uint32_t>(slots);
    // An empty file is a new one whose writer has not written its header
    // yet, as writers take it too: no damage.
    look->headerValid = size == 0 || ParseWrapMarker(header, got, &look->marker);
    if (size == 0 || !look->headerValid) look->marker = 0;
    return 1;
}

// The hash of the snapshot's newest slot as it stands now; called with the
// lock held.
int HashNewest(PlatformFile file, const LogLook* look, uint64_t* hash) {
    *hash = 0;
    if (look->count == 0) return 1;
    char slot[SLOTLOG_SLOT_SIZE];
    uint32_t got = 0;
    if (!PlatformFileReadAt(file, LogSlotOffset(RingSlot(look, look->count - 1)), slot, sizeof slot,
                            &got)) {
        return 0;
    }
    if (got < sizeof slot) memset(slot + got, 0, sizeof slot - got);
    *hash = LogSlotHash(slot);
    return 1;
}

// Stops reading. What is left was not read, which `failed` or `restarted`
// says; it is not counted as overwritten, since nobody knows that it was.
void GiveUp(LogSnapshot* snapshot) {
    snapshot->next = snapshot->look.count;
    snapshot->chunkLength = 0;
}

// Reads the chunk that starts at `next`, then looks at the file under the
// lock: whatever writers changed in the chunk before or while it was read,
// they had written by that look, which tells which positions they reached.
// The lock is held only for the look, so that writers wait the least.
void LoadChunk(LogSnapshot* snapshot) {
    const LogLook* look = &snapshot->look;
    uint32_t start = snapshot->next;
    // A chunk never runs past the last slot: the order goes on at slot 1.
    uint32_t toEnd = look->count - RingFirstSlot(look) + 1;
    uint32_t segmentEnd = start < toEnd ? toEnd : look->count;
    uint32_t length = segmentEnd - start;
    if (length > snapshot->bufferSlots) length = snapshot->bufferSlots;

    uint32_t got = 0;
    int read = PlatformFileReadAt(snapshot->file, LogSlotOffset(RingSlot(look, start)),
                                  snapshot->buffer, length * SLOTLOG_SLOT_SIZE, &got);
    if (!read || !LockHeader(snapshot)) {
        snapshot->failed = 1;
        GiveUp(snapshot);
        return;
    }
    uint64_t lockedAt = PlatformMonotonicMicroseconds();
    LogLook now;
    uint64_t newest = 0;
    read = ReadLook(snapshot->file, &now) && HashNewest(snapshot->file, look, &newest);
    UnlockHeader(snapshot, lockedAt);
    if (!read) {
        snapshot->failed = 1;
        GiveUp(snapshot);
        return;
    }
    uint32_t restarted = 0;
    RingWrites(look, &now, &restarted);
    if (restarted || got < length * SLOTLOG_SLOT_SIZE) {
        snapshot->restarted = 1;
        GiveUp(snapshot);
        return;
    }
    int64_t reached = RingOverwritten(look, &now);
    // Writers reach the newest slot last: once it changed, every slot has.
    if (newest != snapshot->newestHash) reached = look->count;
    if (reached > snapshot->overwrittenUpTo) snapshot->overwrittenUpTo = reached;
    snapshot->chunkStart = start;
    snapshot->chunkLength = length;
}

}  // namespace

const char* LogReadResultText(uint32_t result) {
    switch (result) {
        case LOG_READ_OK: return "no error";
        case LOG_READ_MISSING: return "no such file";
        case LOG_READ_DENIED: return "permission denied";
        case LOG_READ_NOT_FILE: return "not a regular file";
        case LOG_READ_BUSY: return "its header stayed locked by a writer";
        case LOG_READ_TOO_LONG: return "path too long";
        default: return "read error";
    }
}

uint32_t LogSnapshotOpen(LogSnapshot* snapshot, const char* path, char* buffer,
                         uint32_t bufferBytes) {
    memset(snapshot, 0, sizeof *snapshot);
    snapshot->file = PLATFORM_NO_FILE;
    snapshot->buffer = buffer;
    snapshot->bufferSlots = bufferBytes / SLOTLOG_SLOT_SIZE;
    snapshot->overwrittenUpTo = -1;
    switch (PlatformFileOpenRead(path, &snapshot->file)) {
        case PLATFORM_READ_OPENED: break;
        case PLATFORM_READ_MISSING: return LOG_READ_MISSING;
        case PLATFORM_READ_DENIED: return LOG_READ_DENIED;
        case PLATFORM_READ_NOT_FILE: return LOG_READ_NOT_FILE;
        case PLATFORM_READ_TOO_LONG: return LOG_READ_TOO_LONG;
        default: return LOG_READ_FAILED;
    }
    snapshot->locking = 1;
    uint32_t result = LOG_READ_OK;
    if (!LockHeader(snapshot)) {
        result = LOG_READ_BUSY;
    } else {
        uint64_t lockedAt = PlatformMonotonicMicroseconds();
        int read = ReadLook(snapshot->file, &snapshot->look) &&
                   HashNewest(snapshot->file, &snapshot->look, &snapshot->newestHash);
        UnlockHeader(snapshot, lockedAt);
        if (!read) result = LOG_READ_FAILED;
    }
    if (result != LOG_READ_OK) LogSnapshotClose(snapshot);
    return result;
}

void LogSnapshotClose(LogSnapshot* snapshot) {
    PlatformFileClose(snapshot->file);
    snapshot->file = PLATFORM_NO_FILE;
}

uint32_t LogSnapshotLength(const LogSnapshot* snapshot) { return snapshot->look.count; }

uint32_t LogSnapshotPeek(LogSnapshot* snapshot, LogSlotView* view) {
    for (;;) {
        uint32_t position = snapshot->next;
        if (position >= snapshot->look.count) return 0;
        if (position < snapshot->chunkStart ||
            position >= snapshot->chunkStart + snapshot->chunkLength) {
            LoadChunk(snapshot);
            continue;
        }
        if (static_cast<int64_t>(position) <= snapshot->overwrittenUpTo) {
            // Overwritten before it could be read: newer than the snapshot.
            // The separator's slot (the first position of a wrapped ring)
            // held no line to lose.
            if (position != 0 || !RingWrapped(&snapshot->look)) ++snapshot->overwritten;
            ++snapshot->next;
            snapshot->gap = 1;
            continue;
        }
        view->slot = RingSlot(&snapshot->look, position);
        view->position = position;
        view->bytes = snapshot->buffer +
                      static_cast<size_t>(position - snapshot->chunkStart) * SLOTLOG_SLOT_SIZE;
        view->afterGap = snapshot->gap;
        return 1;
    }
}

uint32_t LogSnapshotNext(LogSnapshot* snapshot, LogSlotView* view) {
    if (!LogSnapshotPeek(snapshot, view)) return 0;
    ++snapshot->next;
    snapshot->gap = 0;
    return 1;
}

uint32_t LogSnapshotRun(LogSnapshot* snapshot, LogSlotRun* run) {
    LogSlotView view;
    if (!LogSnapshotPeek(snapshot, &view)) return 0;
    run->bytes = view.bytes;
    run->count = snapshot->chunkStart + snapshot->chunkLength - view.position;
    run->slot = view.slot;
    run->position = view.position;
    run->afterGap = view.afterGap;
    return 1;
}

void LogSnapshotTake(LogSnapshot* snapshot, uint32_t count) {
    snapshot->next += count;
    if (count > 0) snapshot->gap = 0;
}

void LogSnapshotSeek(LogSnapshot* snapshot, uint32_t position) {
    snapshot->next = position < snapshot->look.count ? position : snapshot->look.count;
    snapshot->gap = 0;
}

uint64_t LogSlotHash(const char* bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t i = 0; i < SLOTLOG_SLOT_SIZE; ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}
