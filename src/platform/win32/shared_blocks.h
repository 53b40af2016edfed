// The files' shared blocks (PlatformFileSharedBlock), which the DLL keeps
// mapped until it is freed or needs room for others.
#ifndef SLOTLOG_PLATFORM_WIN32_SHARED_BLOCKS_H
#define SLOTLOG_PLATFORM_WIN32_SHARED_BLOCKS_H

// Unmaps and closes them. Only at a FreeLibrary, when no thread is inside
// the library any more.
void CloseSharedBlocks(void);

#endif  // SLOTLOG_PLATFORM_WIN32_SHARED_BLOCKS_H
