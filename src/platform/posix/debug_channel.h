// The Linux stand-in for the Windows debugger output: each string is one
// datagram to a per-user monitor socket, /tmp/slotlog-<uid>/debug.sock. A
// monitor binds that socket (with SO_PASSCRED to learn each sender's pid).
#ifndef SLOTLOG_PLATFORM_POSIX_DEBUG_CHANNEL_H
#define SLOTLOG_PLATFORM_POSIX_DEBUG_CHANNEL_H

#include <stddef.h>

// Writes the folder and the socket path of the calling user; 1 on success.
int DebugChannelFolder(char* buffer, size_t capacity);
int DebugChannelSocketPath(char* buffer, size_t capacity);

// 1 when the folder is a real folder (not a link) owned by the user with no
// access for group or others: only then is anything sent.
int DebugChannelFolderIsPrivate(const char* folder);

#endif  // SLOTLOG_PLATFORM_POSIX_DEBUG_CHANNEL_H
