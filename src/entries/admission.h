// Whether an entry is written at all.
#ifndef SLOTLOG_ENTRIES_ADMISSION_H
#define SLOTLOG_ENTRIES_ADMISSION_H

#include <stdint.h>

enum EntryKind {
    ENTRY_FUNCTION,
    ENTRY_FUNCTION_PARAM,
    ENTRY_VARIABLE,
    ENTRY_COMMENT,
    ENTRY_ERROR,
};

// Runs the checks in their order: the module name, its registration, its
// Enable switch, the kind's own switch, the kind's filter against the counted
// `tested` text. Returns 1 when the entry is to be written; otherwise 0 with
// the operation's result in `*result` (LOGERR_NOT_INITIALIZED for a bad or
// unknown name, 0 for a switch or filter). Only an unknown name is reported.
uint32_t AdmitEntry(EntryKind kind, const char* moduleName, uint32_t moduleMaximum,
                    const char* tested, uint32_t testedMaximum, uint32_t* result);

#endif  // SLOTLOG_ENTRIES_ADMISSION_H
