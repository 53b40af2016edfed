// The command's file seam for small files it keeps for itself (the
// follower's state): replacing one so that a crash leaves either its old or
// its new contents, never a part, and reading one back without being led
// astray. durable_file_posix.cpp and durable_file_win32.cpp implement it.
//
// The new contents go to a temporary of a random name in the same folder,
// created exclusively (a name planted there beforehand, a link above all, is
// never opened), reach the disk, and then take the old file's place by a
// rename, which reaches the disk too.
#ifndef SLOTLOG_TOOLS_DURABLE_FILE_H
#define SLOTLOG_TOOLS_DURABLE_FILE_H

#include <stddef.h>

#include <string>

// False with the reason when the file could not be replaced (the old one
// then stays as it was).
bool ReplaceFileContents(const std::string& path, const std::string& contents,
                         std::string* error);

enum class SmallFileRead { Read, Missing, Failed };

// Reads a regular file of at most `largest` bytes. Failed with the reason
// for anything else: a link, a FIFO or device (never waited on), a folder,
// a file too large.
SmallFileRead ReadSmallFile(const std::string& path, size_t largest, std::string* contents,
                            std::string* error);

#endif  // SLOTLOG_TOOLS_DURABLE_FILE_H
