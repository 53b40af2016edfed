// The command's names of files and the calls that take them. On Windows the
// command's names are UTF-8 (its arguments are read in UTF-16: main.cpp)
// and go to the wide calls, in the long form ("\\?\") where their full form
// is too long for the others; the platform layer takes them the same way
// (PlatformUseUtf8Names). Elsewhere names are bytes. file_names_posix.cpp
// and file_names_win32.cpp implement it.
#ifndef SLOTLOG_TOOLS_FILE_NAMES_H
#define SLOTLOG_TOOLS_FILE_NAMES_H

#include <stdio.h>

#include <filesystem>
#include <string>

// fopen, by the command's name of the file.
FILE* OpenNamedFile(const std::string& name, const char* mode);

// A new file, created exclusively (never one that is there, nor what a link
// there names), to write in binary; null with errno on failure (EEXIST when
// the name is taken).
FILE* CreateNamedFile(const std::string& name);

bool RemoveNamedFile(const std::string& name);

// Moves a file over another of the same folder; false with the reason.
bool RenameNamedFile(const std::string& from, const std::string& to, std::string* error);

// Whether the name is a folder's.
bool NamesAFolder(const std::string& name);

// Whether the name is a stream's, to be read once to its end: a FIFO or a
// pipe (process substitution, \\.\pipe\...), not a device (NUL, CON,
// /dev/null, a terminal), a folder or a file.
bool NamesAStream(const std::string& name);

// A name as a std::filesystem path, and a path as a name.
std::filesystem::path FileSystemPath(const std::string& name);
std::string FileSystemName(const std::filesystem::path& path);

#endif  // SLOTLOG_TOOLS_FILE_NAMES_H
