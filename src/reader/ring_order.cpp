#include "reader/ring_order.h"

uint32_t RingWrapped(const LogLook* look) {
    return look->marker > 0 && look->marker <= look->count;
}

uint32_t RingFirstSlot(const LogLook* look) { return RingWrapped(look) ? look->marker : 1; }

uint32_t RingPosition(const LogLook* look, uint32_t slot) {
    uint32_t first = RingFirstSlot(look);
    return slot >= first ? slot - first : look->count - first + slot;
}

uint32_t RingSlot(const LogLook* look, uint32_t position) {
    uint32_t first = RingFirstSlot(look);
    uint32_t tail = look->count - first + 1;  // slots from the first to the end
    return position < tail ? first + position : position - tail + 1;
}

// The writer's path from `before`: with the ring wrapped, the marker's slot
// to the last slot, then the slots it appends while the marker is 0, then
// from slot 1 on once the ring closes again.
uint64_t RingWrites(const LogLook* before, const LogLook* after, uint32_t* restarted) {
    *restarted = (before->headerValid && !after->headerValid) || after->count < before->count;
    if (*restarted || !before->headerValid) return 0;
    uint64_t appended = after->count - before->count;
    uint64_t toEnd = RingWrapped(before) ? before->count - before->marker + 1 : 0;
    if (!RingWrapped(before)) {
        // Appending: the ring closes at slot 1 and the marker names the slot
        // after the newest line.
        return appended + (RingWrapped(after) ? after->marker - 1 : 0);
    }
    if (!RingWrapped(after)) return toEnd + appended;
    if (after->count == before->count && after->marker >= before->marker) {
        return after->marker - before->marker;
    }
    return toEnd + appended + (after->marker - 1);
}

int64_t RingOverwritten(const LogLook* before, const LogLook* after) {
    uint32_t restarted = 0;
    uint64_t writes = RingWrites(before, after, &restarted);
    if (restarted) return before->count;
    if (writes == 0) return -1;
    // Writes along the path, without those that appended beyond `before`.
    uint64_t toEnd = RingWrapped(before) ? before->count - before->marker + 1 : 0;
    uint64_t appended = after->count - before->count;
    uint64_t reached;  // positions written
    if (writes <= toEnd) {
        reached = writes;
    } else if (writes <= toEnd + appended) {
        reached = toEnd;
    } else {
        reached = writes - appended;
    }
    // The separator stands in the slot after the newest line.
    int64_t last = static_cast<int64_t>(reached) - 1 + (RingWrapped(after) ? 1 : 0);
    return last >= static_cast<int64_t>(before->count) ? before->count : last;
}
