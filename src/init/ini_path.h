// Where a module's INI file is, and where a relative log path leads.
#ifndef SLOTLOG_INIT_INI_PATH_H
#define SLOTLOG_INIT_INI_PATH_H

#include <stdint.h>

#include "frame/report.h"

enum IniLocation {
    INI_BESIDE_MODULE,     // no INI argument: named after the module's file
    INI_IN_SYSTEM_FOLDER,  // an argument without a folder separator
    INI_AS_GIVEN           // an argument holding a separator, used unchanged
};

// The INI path's buffer. Its path may be as long as the platform's file
// calls take (longer than Windows's ANSI calls do), unlike a log path,
// which the log file format keeps to 259 characters.
enum : uint32_t { SLOTLOG_INI_PATH_CAPACITY = SLOTLOG_TEXT_CAPACITY };

// Finds the INI path (at most 1023 characters) into `iniPath`, which holds
// SLOTLOG_INI_PATH_CAPACITY characters. Reports and returns
// LOGERR_INVALID_MODULE_NAME when the module is not loaded, and
// LOGERR_INVALID_INI_FILE when the system folder is not at hand or the path
// would need 1024 characters or more.
uint32_t ResolveIniPath(const char* moduleName, const char* iniFile, uint32_t iniMaximum,
                        char* iniPath, IniLocation* location);

// The log path of a File value into `logPath` (SLOTLOG_NAME_CAPACITY
// characters). Beside the module, a value starting with "." is taken from
// the INI file's folder. Reports and returns LOGERR_OPEN_FAILED for a path
// of 260 characters or more rather than storing a cut one.
uint32_t ResolveLogPath(const char* value, const char* iniPath, IniLocation location,
                        char* logPath);

// The path ResolveLogPath makes of a File value, whatever its length, into
// `built` (SLOTLOG_TEXT_CAPACITY characters; a longer one is cut); reports
// nothing.
void BuildLogPath(const char* value, const char* iniPath, IniLocation location, char* built);

// Test seam: replaces the source of the system folder (null restores the
// platform's).
typedef uint32_t (*SystemFolderFunction)(char* buffer, uint32_t capacity);
void SetSystemFolderFunction(SystemFolderFunction folder);

#endif  // SLOTLOG_INIT_INI_PATH_H
