// Puts one line into a module's log file under the lock of its header block;
// threads of one process writing into one file share its holds.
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

#endif  // SLOTLOG_LOGFILE_RECORD_WRITER_H
