// Cutting a counted text into pieces of a fixed width.
#ifndef SLOTLOG_ENTRIES_NEXT_PIECE_H
#define SLOTLOG_ENTRIES_NEXT_PIECE_H

#include <stdint.h>

// Copies the first piece (at most `width` characters) of the counted text into
// `destination` and terminates it; never writes more than `capacity`
// characters, terminator included. Returns where the rest begins, with its
// maximum in `*restMaximum`, or null when the text is used up.
const char* NextPiece(const char* text, uint32_t maximum, uint32_t width, char* destination,
                      uint32_t capacity, uint32_t* restMaximum);

#endif  // SLOTLOG_ENTRIES_NEXT_PIECE_H
