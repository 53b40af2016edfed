// The order in which a log file's slots were written, and how far writers
// moved the ring between two looks at its header.
#ifndef SLOTLOG_READER_RING_ORDER_H
#define SLOTLOG_READER_RING_ORDER_H

#include <stdint.h>

// What one look at a file shows: its header's wrap marker and its size,
// read together under the header lock.
struct LogLook {
    uint32_t headerValid;  // the header block is whole and holds "Wrapped at: ", or the file is empty
    uint32_t marker;       // the wrap marker (0 for an invalid header)
    uint32_t count;        // whole slots, at most SLOTLOG_MAX_SLOTS
    uint64_t size;         // bytes
};

// 1 when the ring has wrapped: the marker names a slot of the file (where
// the separator stands).
uint32_t RingWrapped(const LogLook* look);

// The slot that was written longest ago: the marker's slot while the ring is
// wrapped (the separator, or whatever stands where the next line goes), slot
// 1 otherwise, also for a marker beyond the file. Slots follow it in order
// of writing, on from the last slot to slot 1.
uint32_t RingFirstSlot(const LogLook* look);

// Position (from 0, in order of writing) of a slot of the file, and back.
uint32_t RingPosition(const LogLook* look, uint32_t slot);
uint32_t RingSlot(const LogLook* look, uint32_t position);

// The number of lines written between two looks at one file, when writers
// went round the ring less than once more than the looks show; 0 also for a
// file started afresh (`restarted` 1: shorter, or its valid header gone)
// and after a look at an invalid header, which tells nothing.
uint64_t RingWrites(const LogLook* before, const LogLook* after, uint32_t* restarted);

// How far, in positions of `before`'s order, writers have overwritten slots
// by the time of `after`: -1 for none, `before`->count or more when every
// slot may have been (a file started afresh, or a whole round).
int64_t RingOverwritten(const LogLook* before, const LogLook* after);

#endif  // SLOTLOG_READER_RING_ORDER_H
