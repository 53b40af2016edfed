// Entries of a log file in order of writing: a first line and the
// continuation lines after it, as the entry operations wrote them.
#ifndef SLOTLOG_READER_LOG_ENTRIES_H
#define SLOTLOG_READER_LOG_ENTRIES_H

#include <stdint.h>

#include "logfile/log_format.h"
#include "reader/log_snapshot.h"

enum LogEntryKind : uint32_t {
    LOG_ENTRY_FIRST = 0,      // a first line and its continuation lines
    // Continuation lines without their first line: the oldest lines of a
    // ring whose first line was overwritten, or lines after an unparsable
    // slot or after slots overwritten while the file was read.
    LOG_ENTRY_CONTINUED = 1,
    LOG_ENTRY_RAW = 2,        // one slot that does not parse, kept whole
};

struct LogEntry {
    uint32_t kind;
    // The first line's columns (LOG_ENTRY_FIRST), or the text of line 0.
    LogLineFields fields;
    // lineCount slots of SLOTLOG_SLOT_SIZE bytes: the reader's copy, or for
    // an entry of one line the snapshot's buffer.
    const char* lines;
    const uint32_t* slots;  // their slot numbers
    uint32_t lineCount;
    uint32_t position;      // of line 0, in order of writing
    // More continuation lines followed than the reader holds: they come as
    // the next entry, of kind LOG_ENTRY_CONTINUED.
    uint32_t cut;
};

struct LogEntryReader {
    LogSnapshot* snapshot;
    char* lines;  // the caller's: `capacity` slots
    uint32_t* slots;
    uint32_t capacity;
    // The slots read already that it goes through, and how far.
    LogSlotRun run;
    uint32_t inRun;
    uint32_t hasRun;
    // The slot looked at last but not taken, taken apart already.
    uint32_t aheadKind;
    LogLineFields aheadFields;
    uint32_t hasAhead;
};

// Entries from the snapshot's next position on. The line buffers (at least
// one slot each) stay the caller's; an entry's lines are valid until the
// next call.
void LogEntryReaderInit(LogEntryReader* reader, LogSnapshot* snapshot, char* lines,
                        uint32_t* slots, uint32_t capacity);

// 1 with the next entry, 0 at the end. Separator lines are never entries.
uint32_t LogEntryNext(LogEntryReader* reader, LogEntry* entry);

// 1 when no slot follows the entries given so far. Reads nothing, so the
// last entry's lines stay valid.
uint32_t LogEntryReaderAtEnd(LogEntryReader* reader);

#endif  // SLOTLOG_READER_LOG_ENTRIES_H
