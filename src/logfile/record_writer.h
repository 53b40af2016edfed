// Puts one line, or all lines of one entry, into a module's log file under
// one hold of the lock of its header block; threads of one process writing
// into one file share its holds.
#ifndef SLOTLOG_LOGFILE_RECORD_WRITER_H
#define SLOTLOG_LOGFILE_RECORD_WRITER_H

#include <stdint.h>

#include "logfile/entry_lines.h"
#include "platform/platform.h"

// Writes `text` (at most 114 characters fill the text column) as a first line
// with the full prefix when `firstPiece` is not 0, else as a continuation
// line. Returns 0 or the code of the first failure, already reported.
uint32_t WriteRecord(const char* moduleName, uint32_t moduleMaximum, const char* sourceFile,
                     uint32_t sourceMaximum, uint32_t sourceLine, const char* text,
                     uint32_t textCapacity, uint32_t firstPiece);

// Writes an entry: `firstText` as its first line with the full prefix, then
// the lines of `more` (none when it is null or counts one line) as
// continuation lines, all in consecutive slots (in ring order) with no line
// of another writer between them. Returns 0 or the code of the first
// failure, already reported; the lines before a failure stay in the file
// and the lines after it are not written.
uint32_t WriteEntry(const char* moduleName, uint32_t moduleMaximum, const char* sourceFile,
                    uint32_t sourceMaximum, uint32_t sourceLine, const char* firstText,
                    uint32_t firstCapacity, const EntryLines* more);

#endif  // SLOTLOG_LOGFILE_RECORD_WRITER_H
