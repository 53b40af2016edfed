// Access to a module's log file: open or create, empty, header, slots.
#ifndef SLOTLOG_LOGFILE_LOG_FILE_H
#define SLOTLOG_LOGFILE_LOG_FILE_H

#include <stdint.h>

#include "platform/platform.h"

// Opens the module's log file (its File setting) for reading and writing,
// creating it with its missing folders and a fresh header when it does not
// exist. Reports its own failures. The caller closes the handle with
// PlatformFileClose.
uint32_t OpenLogFile(const char* moduleName, uint32_t maximum, PlatformFile* handle);

#endif  // SLOTLOG_LOGFILE_LOG_FILE_H
