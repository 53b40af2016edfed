// The "*" wildcard test of the name filters.
#ifndef SLOTLOG_ENTRIES_FILTER_H
#define SLOTLOG_ENTRIES_FILTER_H

#include <stdint.h>

#include "frame/pattern.h"

// 1 when the counted text matches the counted pattern, else 0. "*" stands for
// any run of characters; every other character for itself, case included.
// Without a leading "*" the text must begin with the first segment; without a
// trailing "*" (and with at least one "*") it must end with the last one. A
// null or empty pattern matches every text. Reads both in place.
uint32_t FilterMatches(const char* text, uint32_t textMaximum, const char* pattern,
                       uint32_t patternMaximum);

// The same test against a pattern taken apart by PreparePattern; a null one
// is the empty pattern.
uint32_t FilterMatchesPrepared(const char* text, uint32_t textMaximum,
                               const PreparedPattern* prepared);

#endif  // SLOTLOG_ENTRIES_FILTER_H
