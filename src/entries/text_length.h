// Length of a counted string: the characters up to its terminator, never
// more than its maximum; a null text is empty.
#ifndef SLOTLOG_ENTRIES_TEXT_LENGTH_H
#define SLOTLOG_ENTRIES_TEXT_LENGTH_H

#include <stdint.h>

inline uint32_t CountedTextLength(const char* text, uint32_t maximum) {
    if (text == nullptr) return 0;
    uint32_t length = 0;
    while (length < maximum && text[length] != '\0') ++length;
    return length;
}

#endif  // SLOTLOG_ENTRIES_TEXT_LENGTH_H
