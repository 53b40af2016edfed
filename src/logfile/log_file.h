// Access to a module's log file: open or create, empty, header, slots.
// Every operation reports its own failures with the module's log path.
#ifndef SLOTLOG_LOGFILE_LOG_FILE_H
#define SLOTLOG_LOGFILE_LOG_FILE_H

#include <stdint.h>

#include "platform/platform.h"

// Opens the module's log file (its File setting) for reading and writing,
// creating it with its missing folders and a fresh header when it does not
// exist. Reports its own failures. The caller closes the handle with
// PlatformFileClose.
uint32_t OpenLogFile(const char* moduleName, uint32_t maximum, PlatformFile* handle);

// The same for writes that reach the disk only at PlatformFileSync.
uint32_t OpenLogFileUnsynced(const char* moduleName, uint32_t maximum, PlatformFile* handle);

// Opens the module's log file cut to length 0 (creating it, in an existing
// folder, when it is missing) and gives it a fresh header.
uint32_t TruncateLogFile(const char* moduleName, PlatformFile* handle);

// Creates the missing folders of the path from the top down. 1 when all of
// them exist afterwards or nothing had to be done, 0 when one could not be
// made. Reports nothing.
uint32_t CreateLogFolders(const char* path, uint32_t maximum);

// Writes the 1000-byte header block with this wrap marker at byte 0.
uint32_t WriteLogHeader(const char* moduleName, PlatformFile handle, uint32_t marker);

// Reads the header block; LOGERR_DAMAGED_FILE when it is short or lacks
// "Wrapped at: ".
uint32_t ReadWrapMarker(const char* moduleName, PlatformFile handle, uint32_t* marker);

// The number of whole line slots in the file.
uint32_t CountLogLines(const char* moduleName, PlatformFile handle, uint32_t* count);

// Positions the file at line slot `slot` (from 1).
uint32_t SeekLogSlot(const char* moduleName, PlatformFile handle, uint32_t slot);

// Empties an open log file through its own handle and gives it a fresh
// header, so that a writer holding the header lock never lets go of it.
// LOGERR_OPEN_FAILED when it cannot be emptied; the file is then as it was.
uint32_t EmptyLogFile(const char* moduleName, PlatformFile handle);

// The wrap marker of a file whose header block the caller holds locked,
// starting the file where it has no valid header: an empty file is a new
// one (its creator left the header to the lock's holder) and gets its
// header without a report; a damaged file that is still recognisably a log
// file (LooksLikeLogFile, or a header block of NUL bytes, whatever follows
// it) is reported damaged, emptied and given a fresh header; any other file is refused with LOGERR_OPEN_FAILED and left as it
// is, as is a file whose header cannot be read.
uint32_t ReadOrStartHeader(const char* moduleName, PlatformFile handle, uint32_t* marker);

#endif  // SLOTLOG_LOGFILE_LOG_FILE_H
