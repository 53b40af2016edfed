// Puts one line into a module's log file under the lock of its header block.
#ifndef SLOTLOG_LOGFILE_RECORD_WRITER_H
#define SLOTLOG_LOGFILE_RECORD_WRITER_H

#include <stdint.h>

#include "platform/platform.h"

// Writes `text` (at most 114 characters fill the text column) as a first line
// with the full prefix when `firstPiece` is not 0, else as a continuation
// line. Returns 0 or the code of the first failure, already reported.
uint32_t WriteRecord(const char* moduleName, uint32_t moduleMaximum, const char* sourceFile,
                     uint32_t sourceMaximum, uint32_t sourceLine, const char* text,
                     uint32_t textCapacity, uint32_t firstPiece);

// Sleep between two attempts to lock the header block. Writers that hold
// the lock for most of the time, one after another, leave it free only for
// moments; a waiter that looks only every 100 ms can miss every one of them
// for a whole 2-second Timeout under such load, one that looks every 10 ms
// does not.
enum : uint32_t { SLOTLOG_LOCK_STEP_MS = 10 };

// Locks the header block, trying once and then after each step of sleep
// until the module's Timeout (milliseconds of sleep) is spent; Timeout 0 is
// one attempt. 1 when locked, 0 when not; reports nothing.
uint32_t LockLogHeader(PlatformFile handle, const char* moduleName);

#endif  // SLOTLOG_LOGFILE_RECORD_WRITER_H
