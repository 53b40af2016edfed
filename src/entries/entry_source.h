// What every entry operation receives first and passes on to each line.
#ifndef SLOTLOG_ENTRIES_ENTRY_SOURCE_H
#define SLOTLOG_ENTRIES_ENTRY_SOURCE_H

#include <stdint.h>

struct EntrySource {
    const char* moduleName;
    uint32_t moduleMaximum;
    const char* sourceFile;
    uint32_t sourceMaximum;
    uint32_t sourceLine;
};

#endif  // SLOTLOG_ENTRIES_ENTRY_SOURCE_H
