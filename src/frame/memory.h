// Heap memory of the library: only module records and the strings they hold.
#ifndef SLOTLOG_FRAME_MEMORY_H
#define SLOTLOG_FRAME_MEMORY_H

#include <stddef.h>

void* AllocateMemory(size_t size);
void ReleaseMemory(void* memory);

// Test seam: replaces the allocator (null restores malloc), so that tests can
// drive every out-of-memory path.
typedef void* (*AllocateFunction)(size_t size);
void SetAllocateFunction(AllocateFunction allocate);

#endif  // SLOTLOG_FRAME_MEMORY_H
