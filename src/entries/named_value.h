// The shared layout of parameter and variable entries: a name right-aligned
// in a 32-character column behind an indent, then the formatted value.
#ifndef SLOTLOG_ENTRIES_NAMED_VALUE_H
#define SLOTLOG_ENTRIES_NAMED_VALUE_H

#include <stdarg.h>
#include <stdint.h>

#include "entries/admission.h"
#include "entries/entry_source.h"

// Admits the entry (the name is what a filter tests); then formats the value
// (cut after 1023 characters; a null format is the empty value) and writes it
// in pieces of 114 - (indent + 33) characters. A turned-away entry leaves
// `arguments` unread.
uint32_t LogNamedValue(EntryKind kind, uint32_t indent, const EntrySource* source,
                       const char* name, uint32_t nameMaximum, const char* format,
                       va_list arguments);

#endif  // SLOTLOG_ENTRIES_NAMED_VALUE_H
