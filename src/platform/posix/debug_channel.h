// The Linux stand-in for the Windows debugger output: each string is one
// datagram to a per-user monitor socket, `debug.sock` in the user's channel
// folder. A monitor binds that socket (with SO_PASSCRED to learn each
// sender's pid).
//
// The channel folder is the first of:
//   1. $XDG_RUNTIME_DIR/slotlog, when the variable names an absolute folder
//      of the user's that nobody else may enter (mode 0700);
//   2. /run/user/<uid>/slotlog, when that runtime folder is such a folder:
//      it is what a login session sets XDG_RUNTIME_DIR to, so a daemon
//      started without the variable meets the monitor of the user's
//      terminal there;
//   3. $HOME/.cache/slotlog, when $HOME is an absolute folder of the user's
//      that nobody else may write to, its .cache is such a folder or not
//      there yet, and the socket path fits a socket address;
//   4. /tmp/slotlog-<uid>.
// Another user can create /tmp/slotlog-<uid> first but can never enter a
// private runtime folder or write into the user's home, so the first three
// cannot be squatted.
#ifndef SLOTLOG_PLATFORM_POSIX_DEBUG_CHANNEL_H
#define SLOTLOG_PLATFORM_POSIX_DEBUG_CHANNEL_H

#include <stddef.h>
#include <sys/types.h>

// Writes the folder and the socket path of the calling user; 1 on success.
int DebugChannelFolder(char* buffer, size_t capacity);
int DebugChannelSocketPath(char* buffer, size_t capacity);
// The socket path inside a channel folder already found.
int DebugChannelSocketPathIn(const char* folder, char* buffer, size_t capacity);

// The rule above for a given variable value (null: not set), root of the
// per-user runtime folders ("/run/user"), home folder (null: not set) and
// user.
int DebugChannelFolderFor(const char* runtimeVariable, const char* runtimeRoot,
                          const char* home, uid_t user, char* buffer, size_t capacity);

// 1 when the folder is a real folder (not a link) owned by the user with no
// access for group or others: only then is anything sent.
int DebugChannelFolderIsPrivate(const char* folder);

#endif  // SLOTLOG_PLATFORM_POSIX_DEBUG_CHANNEL_H
