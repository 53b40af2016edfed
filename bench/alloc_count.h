// Counts the heap allocations of this process while counting is on, so the
// benchmark can show that the write path allocates nothing.
#ifndef SLOTLOG_BENCH_ALLOC_COUNT_H
#define SLOTLOG_BENCH_ALLOC_COUNT_H

void AllocationCounting(bool on);
// Allocations counted so far; -1 where they cannot be counted.
long AllocationCount();

#endif  // SLOTLOG_BENCH_ALLOC_COUNT_H
