// The shared blocks a process has mapped (PlatformFileSharedBlock), found by
// the identity of their file; both platforms' halves keep them here.
#ifndef SLOTLOG_PLATFORM_SHARED_BLOCK_TABLE_H
#define SLOTLOG_PLATFORM_SHARED_BLOCK_TABLE_H

#include <stdint.h>

// A file's identity on its system: its device or volume, and its number there.
struct SharedBlockKey {
    uint64_t volume;
    uint64_t index;
};

// The block mapped for the file, or null; *room is set to 0 when no other
// block can be kept.
void* FindSharedBlock(const SharedBlockKey& key, int* room);

// Keeps a block just mapped, with the handle that holds it (or null). 0 when
// there is no room left: the caller lets it go. A block kept twice by
// threads that mapped it at the same moment is the same memory both times.
int KeepSharedBlock(const SharedBlockKey& key, void* memory, void* handle);

// Forgets every block kept, calling `release` for each first. Only when no
// thread can use one any more.
void ReleaseSharedBlocks(void (*release)(void* memory, void* handle));

#endif  // SLOTLOG_PLATFORM_SHARED_BLOCK_TABLE_H
