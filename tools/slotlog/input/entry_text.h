// An entry's text in one piece, as the filters, the output forms and the
// shipped messages read it.
#ifndef SLOTLOG_TOOLS_ENTRY_TEXT_H
#define SLOTLOG_TOOLS_ENTRY_TEXT_H

#include <stddef.h>

#include <string>

#include "reader/log_entries.h"

// The entry's text in one piece. Continuation lines lose their lead-in
// (the blanks all of them begin with); a line that filled its column to
// the last character was cut there, so the next text follows it directly,
// while lines that did not are joined by one blank. Padding is dropped.
// For a raw slot, its content. Built in `scratch`, which is reused.
void JoinEntryText(const LogEntry& entry, std::string* scratch);

// The entry's text as JoinEntryText makes it, without a copy where it is
// one line as it stands.
struct EntryText {
    const char* text;
    size_t length;
};
EntryText TextOfEntry(const LogEntry& entry, std::string* scratch);

#endif  // SLOTLOG_TOOLS_ENTRY_TEXT_H
