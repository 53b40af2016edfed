// The shared blocks a process has mapped (PlatformFileSharedBlock), found by
// the identity of their file; both platforms' halves keep them here. A block
// is held by each caller from the moment it is found until the caller lets
// it go; one that nobody holds may be unmapped to make room for another.
#ifndef SLOTLOG_PLATFORM_SHARED_BLOCK_TABLE_H
#define SLOTLOG_PLATFORM_SHARED_BLOCK_TABLE_H

#include <stdint.h>

// A file's identity on its system: its device or volume, and its number there.
struct SharedBlockKey {
    uint64_t volume;
    uint64_t index;
};

// Unmaps a block and closes the handle kept with it.
typedef void (*SharedBlockRelease)(void* memory, void* handle);

// The block mapped for the file, held for the caller; null when none is.
void* HoldSharedBlock(const SharedBlockKey& key);

// Keeps a block just mapped, with the handle that holds it (or null), held
// for the caller. Without a free place, the block used longest ago that
// nobody holds is released to make one. 0 when every block is held: the
// caller lets its own go. A block kept twice by threads that mapped it at
// the same moment is the same memory both times.
int KeepSharedBlock(const SharedBlockKey& key, void* memory, void* handle,
                    SharedBlockRelease release);

// The caller is done with a block it held.
void LetGoSharedBlock(void* memory);

// Forgets every block kept, calling `release` for each first. Only when no
// thread can use one any more.
void ReleaseSharedBlocks(SharedBlockRelease release);

#endif  // SLOTLOG_PLATFORM_SHARED_BLOCK_TABLE_H
