// Length of a counted string: the characters up to its terminator, never
// more than its maximum; a null text is empty.
#ifndef SLOTLOG_FRAME_COUNTED_STRING_H
#define SLOTLOG_FRAME_COUNTED_STRING_H

#include <stdint.h>
#include <string.h>

inline uint32_t CountedLength(const char* text, uint32_t maximum) {
    if (text == nullptr) return 0;
    // memchr stops at the terminator and never looks past the maximum.
    const void* end = memchr(text, '\0', maximum);
    return end != nullptr ? static_cast<uint32_t>(static_cast<const char*>(end) - text) : maximum;
}

#endif  // SLOTLOG_FRAME_COUNTED_STRING_H
