// The lines of an entry after its first, as the record writer asks for them.
#ifndef SLOTLOG_LOGFILE_ENTRY_LINES_H
#define SLOTLOG_LOGFILE_ENTRY_LINES_H

#include <stdint.h>

// The texts of their text columns are made on demand from the caller's
// memory: by the thread that writes the batch while the entry's own thread
// waits for it, and again by its own thread for the mirror. So the same
// index must always give the same text.
struct EntryLines {
    uint32_t count;  // all lines of the entry, the first included
    const void* context;
    // The text of line `index` (1 to count - 1) into `destination`,
    // terminated, at most SLOTLOG_TEXT_WIDTH characters.
    void (*text)(const void* context, uint32_t index, char* destination, uint32_t capacity);
};

#endif  // SLOTLOG_LOGFILE_ENTRY_LINES_H
