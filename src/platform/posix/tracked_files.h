// What the POSIX half's file operations know of the log files they opened.
#ifndef SLOTLOG_PLATFORM_POSIX_TRACKED_FILES_H
#define SLOTLOG_PLATFORM_POSIX_TRACKED_FILES_H

#include <stdint.h>

#include "platform/platform.h"

// The device and inode of an open file's file, as its open found them; 0
// for a descriptor the file operations do not track.
int TrackedFileIdentity(PlatformFile file, uint64_t* device, uint64_t* inode);

#endif  // SLOTLOG_PLATFORM_POSIX_TRACKED_FILES_H
