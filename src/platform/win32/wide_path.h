// Paths for the wide file calls on Windows. The library's paths are ANSI
// text (the process's code page); the slotlog command's are UTF-8, which it
// asks for once at its start (PlatformUseUtf8Names). The wide calls take a
// path of any length as a "\\?\" path: absolute, with backslashes only,
// which the full form gives; the ANSI calls, and the wide ones given any
// other form, refuse one whose full form has MAX_PATH characters or more
// (a folder to create: 248).
#ifndef SLOTLOG_PLATFORM_WIN32_WIDE_PATH_H
#define SLOTLOG_PLATFORM_WIN32_WIDE_PATH_H

#include <windows.h>

// Wide characters a converted path may take, its prefix included.
const DWORD kWidePathCapacity = 2048;
// The longest full form of a folder to create that needs no prefix.
const DWORD kFolderPathLimit = MAX_PATH - 12;

// The code page of the narrow paths and names: CP_ACP, or CP_UTF8.
UINT NarrowNameCodePage(void);

// `path` for a wide call into `wide` (kWidePathCapacity characters): as
// given while its full form stays below `limit` (MAX_PATH, or
// kFolderPathLimit for a folder to create), as a device or a "\\?\" path
// as given, otherwise in the long form. False with ERROR_FILENAME_EXCED_RANGE
// for a path that does not fit even so.
bool WidePathOf(const char* path, DWORD limit, wchar_t* wide);

// `length` wide characters in the narrow code page into `buffer`, always
// terminated and cut to what it holds; returns the length written.
int NarrowTextOf(const wchar_t* text, int length, char* buffer, int capacity);

#endif  // SLOTLOG_PLATFORM_WIN32_WIDE_PATH_H
