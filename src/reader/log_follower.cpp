#include "reader/log_follower.h"

#include <string.h>

#include "reader/log_snapshot.h"

namespace {

void Emit(const LogFollowSink* sink, uint32_t event, uint64_t count, uint32_t atLeast,
          uint32_t reason) {
    if (sink->event != nullptr) sink->event(sink->context, event, count, atLeast, reason);
}

void ForgetAnchor(LogFollowState* state) {
    state->anchorSlot = 0;
    state->anchorHash = 0;
    state->anchorStamp[0] = '\0';
    state->heldSlot = 0;
    state->heldHash = 0;
    state->recentCount = 0;
}

enum : uint32_t { kRecent = sizeof(LogFollowState::recent) / sizeof(LogFollowState::recent[0]) };

void RememberDelivered(LogFollowState* state, const LogEntry& entry) {
    if (entry.kind != LOG_ENTRY_FIRST) return;
    LogFollowState::Delivered& slot = state->recent[state->recentNext];
    slot.firstSlot = entry.slots[0];
    slot.firstHash = LogSlotHash(entry.lines);
    slot.endSlot = entry.slots[entry.lineCount - 1];
    state->recentNext = (state->recentNext + 1) % kRecent;
    if (state->recentCount < kRecent) ++state->recentCount;
}

// 1 when the line at `slot` of an appending file has the given hash.
uint32_t SlotHolds(LogSnapshot* snapshot, uint32_t slot, uint64_t hash) {
    if (slot == 0 || slot > snapshot->look.count) return 0;
    LogSnapshotSeek(snapshot, slot - 1);
    LogSlotView view;
    return LogSnapshotNext(snapshot, &view) && view.position == slot - 1 &&
           LogSlotHash(view.bytes) == hash;
}

// An appending file whose anchor is gone, still appending and with lines
// of entries delivered before still in place, was cut short by another
// program (writers only append to it or start it afresh, which rewrites
// those lines): 1, with `start` after the newest of them still there and
// that line the anchor.
uint32_t GoOnAfterCut(LogFollowState* state, LogSnapshot* snapshot, uint32_t* start,
                      const LogFollowSink* sink) {
    if (state->look.marker != 0 || snapshot->look.marker != 0) return 0;
    for (uint32_t i = 1; i <= state->recentCount; ++i) {
        const LogFollowState::Delivered& entry = state->recent[(state->recentNext + kRecent - i) % kRecent];
        if (!SlotHolds(snapshot, entry.firstSlot, entry.firstHash)) continue;
        // The cut may have gone through the entry's own lines.
        uint32_t end = entry.endSlot <= snapshot->look.count ? entry.endSlot : snapshot->look.count;
        LogSnapshotSeek(snapshot, end - 1);
        LogSlotView view;
        if (!LogSnapshotNext(snapshot, &view) || view.position != end - 1) return 0;
        Emit(sink, LOG_FOLLOW_CUT, state->anchorSlot - end, 0, 0);
        state->anchorSlot = end;
        state->anchorHash = LogSlotHash(view.bytes);
        state->heldSlot = 0;
        state->heldHash = 0;
        *start = end;
        return 1;
    }
    return 0;
}

// 1 when the anchor still stands at its slot in this snapshot; `start` is
// then the position after it. `taken` tells a slot that writers overwrote
// while the snapshot was read (after its look, maybe) from one that held
// another line already.
uint32_t FindAnchor(const LogFollowState* state, LogSnapshot* snapshot, uint32_t* start,
                    uint32_t* taken) {
    *taken = 0;
    if (state->anchorSlot == 0 || state->anchorSlot > snapshot->look.count) return 0;
    uint32_t position = RingPosition(&snapshot->look, state->anchorSlot);
    LogSnapshotSeek(snapshot, position);
    LogSlotView view;
    if (!LogSnapshotNext(snapshot, &view) || view.position != position) {
        *taken = snapshot->overwrittenUpTo >= static_cast<int64_t>(position) ? 1 : 0;
        return 0;
    }
    if (LogSlotHash(view.bytes) != state->anchorHash) return 0;
    *start = position + 1;
    return 1;
}

// Whether the anchor still stood at the look `now` by the writes between
// the last look and it: none of the lines after it and the lines written
// since reached its slot.
uint32_t AnchorStoodAtLook(const LogFollowState* state, const LogLook* now) {
    const LogLook* before = &state->look;
    uint32_t restarted = 0;
    uint64_t writes = RingWrites(before, now, &restarted);
    if (restarted) return 0;
    uint64_t behind = before->count - 1 - RingPosition(before, state->anchorSlot);
    uint64_t present = now->count - (RingWrapped(now) ? 1 : 0);
    return behind + writes < present ? 1 : 0;
}

// The anchor is gone: say why, as well as the looks can tell.
void ReportAnchorLost(const LogFollowState* state, const LogLook* now, const LogFollowSink* sink) {
    const LogLook* before = &state->look;
    uint32_t restarted = 0;
    uint64_t writes = RingWrites(before, now, &restarted);
    // An appending file overwrites nothing: one that changed under the
    // anchor was started afresh, or cut short by another program, and has
    // grown again, maybe back to its length.
    if (restarted || (before->marker == 0 && now->marker == 0 && now->count >= before->count)) {
        Emit(sink, LOG_FOLLOW_RESTARTED, 0, 0, 0);
        return;
    }
    // Every line that stands now came after the anchor, which writers
    // overwrote: of the lines after it, those that stood behind it at the
    // last look (not delivered yet: held back, or not reached) and those
    // written since, the ones not standing now are lost (none, when the
    // separator took the anchor's slot and no more). The looks see the
    // writes only modulo a round of the ring, so more rounds may have gone
    // by: a lower bound.
    uint64_t behind = before->count - 1 - RingPosition(before, state->anchorSlot);
    uint64_t present = now->count - (RingWrapped(now) ? 1 : 0);
    uint64_t after = behind + writes;
    if (after < present) after += now->count;  // a round the looks did not see
    if (after > present) Emit(sink, LOG_FOLLOW_LOST, after - present, 1, 0);
}

// Where the anchor was lost, the separator is the anchor: delivery starts
// after it, and when writers overwrite it before the next look, the lines
// after it that they overwrote too are counted from there.
void AnchorAtSeparator(LogFollowState* state, LogSnapshot* snapshot) {
    if (!RingWrapped(&snapshot->look)) return;
    LogSlotView view;
    LogSnapshotSeek(snapshot, 0);
    if (!LogSnapshotNext(snapshot, &view) || view.position != 0) return;
    LogLineFields fields;
    if (ParseLogLine(view.bytes, &fields) != LOG_LINE_SEPARATOR) return;
    state->anchorSlot = view.slot;
    state->anchorHash = LogSlotHash(view.bytes);
}

void Deliver(LogFollowState* state, LogSnapshot* snapshot, uint32_t start,
             const LogFollowBuffers* buffers, const LogFollowSink* sink, uint32_t flush) {
    // The newest line at this look (hashed as the look was taken); the entry
    // it ends is held back unless it was the newest at the last look too.
    uint32_t newestSlot = 0;
    uint64_t newestHash = 0;
    if (snapshot->look.count > start) {
        newestSlot = RingSlot(&snapshot->look, snapshot->look.count - 1);
        newestHash = snapshot->newestHash;
    }
    bool settled = newestSlot == state->heldSlot && newestHash == state->heldHash;
    state->heldSlot = 0;
    state->heldHash = 0;

    LogSnapshotSeek(snapshot, start);
    LogEntryReader reader;
    LogEntryReaderInit(&reader, snapshot, buffers->lines, buffers->slots, buffers->lineCapacity);
    LogEntry entry;
    // Lines writers overwrote before they were read are said where they
    // are missing: before the first entry after the gap. The reader looks
    // one slot ahead, so the count may grow while the entry before the gap
    // is read; the gap itself shows as positions skipped.
    uint32_t reported = snapshot->overwritten;
    uint32_t expected = start;
    while (LogEntryNext(&reader, &entry)) {
        if (snapshot->overwritten > reported && entry.position != expected) {
            Emit(sink, LOG_FOLLOW_LOST, snapshot->overwritten - reported, 0, 0);
            reported = snapshot->overwritten;
        }
        expected = entry.position + entry.lineCount;
        bool last = LogEntryReaderAtEnd(&reader);
        if (last && !flush && !settled) {
            state->heldSlot = newestSlot;
            state->heldHash = newestHash;
            break;
        }
        // The entry is the anchor before the sink sees it, so that a sink
        // may save the state as it stands with the entry delivered.
        uint32_t lastLine = entry.lineCount - 1;
        state->anchorSlot = entry.slots[lastLine];
        state->anchorHash =
            LogSlotHash(entry.lines + static_cast<size_t>(lastLine) * SLOTLOG_SLOT_SIZE);
        if (entry.kind == LOG_ENTRY_FIRST) {
            memcpy(state->anchorStamp, entry.fields.stamp, SLOTLOG_STAMP_WIDTH);
            state->anchorStamp[SLOTLOG_STAMP_WIDTH] = '\0';
        } else {
            state->anchorStamp[0] = '\0';
        }
        RememberDelivered(state, entry);
        if (sink->entry != nullptr) sink->entry(sink->context, &entry);
    }
    // Lines overwritten after the last entry delivered are not said here:
    // the anchor went with them, and the next look counts them from it.
}

}  // namespace

uint32_t LogFollowStart(LogFollowState* state, const char* path, uint32_t lastEntries,
                        const LogFollowBuffers* buffers, const LogFollowSink* sink,
                        uint32_t flush) {
    memset(state, 0, sizeof *state);
    LogSnapshot snapshot;
    uint32_t result = LogSnapshotOpen(&snapshot, path, buffers->chunk, buffers->chunkBytes);
    if (result != LOG_READ_OK) return result;
    state->look = snapshot.look;
    state->seen = 1;
    uint32_t length = LogSnapshotLength(&snapshot);

    // Count entries in a window at the end, widening it until it holds
    // enough of them or reaches the oldest line. Lines at a window's edge
    // continue an entry that began before it and do not count.
    uint64_t window = static_cast<uint64_t>(lastEntries) * 4 + 64;
    uint32_t from;
    uint32_t entries;
    LogEntryReader reader;
    LogEntry entry;
    for (;;) {
        from = window < length ? length - static_cast<uint32_t>(window) : 0;
        LogSnapshotSeek(&snapshot, from);
        LogEntryReaderInit(&reader, &snapshot, buffers->lines, buffers->slots,
                           buffers->lineCapacity);
        entries = 0;
        while (LogEntryNext(&reader, &entry)) {
            if (entries > 0 || from == 0 || entry.kind != LOG_ENTRY_CONTINUED) ++entries;
        }
        if (entries >= lastEntries || from == 0) break;
        window *= 4;
    }
    // The first line of the last `lastEntries` entries.
    uint32_t start = length;
    if (lastEntries > 0) {
        uint32_t skip = entries > lastEntries ? entries - lastEntries : 0;
        LogSnapshotSeek(&snapshot, from);
        LogEntryReaderInit(&reader, &snapshot, buffers->lines, buffers->slots,
                           buffers->lineCapacity);
        uint32_t counted = 0;
        while (LogEntryNext(&reader, &entry)) {
            if (counted == 0 && from > 0 && entry.kind == LOG_ENTRY_CONTINUED) continue;
            if (counted++ == skip) {
                start = entry.position;
                break;
            }
        }
    }
    // The line before them is the anchor, so that a look that holds back
    // the last entry still knows where to go on; a separator there is no
    // anchor, since the next line overwrites it.
    if (start > 0) {
        LogSlotView view;
        LogSnapshotSeek(&snapshot, start - 1);
        if (LogSnapshotNext(&snapshot, &view)) {
            LogLineFields fields;
            if (ParseLogLine(view.bytes, &fields) != LOG_LINE_SEPARATOR) {
                state->anchorSlot = view.slot;
                state->anchorHash = LogSlotHash(view.bytes);
            }
        }
    }
    Deliver(state, &snapshot, start, buffers, sink, flush);
    LogSnapshotClose(&snapshot);
    return LOG_READ_OK;
}

uint32_t LogFollowPoll(LogFollowState* state, const char* path, const LogFollowBuffers* buffers,
                       const LogFollowSink* sink, uint32_t flush) {
    LogSnapshot snapshot;
    uint32_t result = LogSnapshotOpen(&snapshot, path, buffers->chunk, buffers->chunkBytes);
    if (result != LOG_READ_OK) {
        if (result == LOG_READ_BUSY) return result;  // writers in the way: next time
        if (state->unavailable != LOG_FOLLOW_GONE) Emit(sink, LOG_FOLLOW_GONE, 0, 0, result);
        state->unavailable = LOG_FOLLOW_GONE;
        return result;
    }
    if (!snapshot.look.headerValid) {
        // A writer starts a damaged file afresh with its next line: wait for
        // it, unless everything is wanted now.
        if (state->unavailable != LOG_FOLLOW_DAMAGED) Emit(sink, LOG_FOLLOW_DAMAGED, 0, 0, 0);
        state->unavailable = LOG_FOLLOW_DAMAGED;
        if (!flush) {
            LogSnapshotClose(&snapshot);
            return LOG_READ_OK;
        }
    }

    uint32_t start = 0;
    uint32_t taken = 0;
    if (!snapshot.look.headerValid) {
        ForgetAnchor(state);
    } else if (state->unavailable != 0) {
        if (state->seen) Emit(sink, LOG_FOLLOW_RESTARTED, 0, 0, 0);
        ForgetAnchor(state);
    } else if (snapshot.look.count >= state->look.count &&
               (state->anchorSlot == 0 || FindAnchor(state, &snapshot, &start, &taken))) {
        // Nothing delivered yet, or the anchor stands: on from there.
    } else if (snapshot.failed) {
        // The anchor could not be read (writers held the header): nothing
        // is known of this look, and the next one goes on from the anchor.
        LogSnapshotClose(&snapshot);
        return LOG_READ_BUSY;
    } else if (taken && AnchorStoodAtLook(state, &snapshot.look)) {
        // Writers overwrote the anchor while this look was read: on after
        // it, the lines they overwrote after it counted as they are passed.
        start = RingPosition(&snapshot.look, state->anchorSlot) + 1;
    } else if (state->anchorSlot != 0 && GoOnAfterCut(state, &snapshot, &start, sink)) {
        // Cut short by another program: on after what is left of it.
    } else if (snapshot.look.count < state->look.count) {
        Emit(sink, LOG_FOLLOW_RESTARTED, 0, 0, 0);
        ForgetAnchor(state);
        start = 0;
    } else {
        ReportAnchorLost(state, &snapshot.look, sink);
        ForgetAnchor(state);
        AnchorAtSeparator(state, &snapshot);
        start = 0;
    }
    if (snapshot.look.headerValid) state->unavailable = 0;
    state->seen = 1;
    state->look = snapshot.look;
    Deliver(state, &snapshot, start, buffers, sink, flush);
    LogSnapshotClose(&snapshot);
    return LOG_READ_OK;
}
