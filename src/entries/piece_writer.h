// The splitting loop: one line per piece of a text, behind a lead-in, all of
// them one entry.
#ifndef SLOTLOG_ENTRIES_PIECE_WRITER_H
#define SLOTLOG_ENTRIES_PIECE_WRITER_H

#include <stdint.h>

#include "entries/entry_source.h"

// Cuts the counted text into pieces of `width` characters and writes them
// as the lines of one entry, together: `firstHead` and the piece on the
// first line (with the full prefix), `laterHead` and the piece on every
// later one. An empty text gives one line with the head alone. The first
// failed line ends the entry; its code is returned, the lines before it
// stay in the file and the remaining pieces are dropped.
uint32_t WritePieces(const EntrySource* source, const char* firstHead, const char* laterHead,
                     const char* text, uint32_t maximum, uint32_t width);

#endif  // SLOTLOG_ENTRIES_PIECE_WRITER_H
