// Replacing a small file so that a crash leaves either its old or its new
// contents, never a part: the new contents go to "PATH.tmp", reach the disk,
// and then take the old file's place by a rename. The command's own file
// seam; durable_file_posix.cpp and durable_file_win32.cpp implement it.
#ifndef SLOTLOG_TOOLS_DURABLE_FILE_H
#define SLOTLOG_TOOLS_DURABLE_FILE_H

#include <string>

// False with the reason when the file could not be replaced (the old one
// then stays as it was).
bool ReplaceFileContents(const std::string& path, const std::string& contents,
                         std::string* error);

#endif  // SLOTLOG_TOOLS_DURABLE_FILE_H
