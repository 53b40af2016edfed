// The count of strings a sender dropped, as it travels to the monitor: behind
// the terminator of the next string that gets through, where a viewer that
// reads up to the terminator (any DBWIN viewer) never looks. The string
// itself stays exactly as sent.
#ifndef SLOTLOG_PLATFORM_DEBUG_MISSED_H
#define SLOTLOG_PLATFORM_DEBUG_MISSED_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

// The mark, then the count as a 32-bit number in the sender's byte order.
const char kDebugMissedMark[4] = {'\x7f', 'M', 'I', 'S'};
const size_t kDebugMissedTrailerSize = sizeof kDebugMissedMark + sizeof(uint32_t);

// Writes the trailer at `at` (just behind a string's terminator).
inline void WriteDebugMissed(char* at, uint32_t count) {
    memcpy(at, kDebugMissedMark, sizeof kDebugMissedMark);
    memcpy(at + sizeof kDebugMissedMark, &count, sizeof count);
}

// The count behind a string of `textLength` characters in `size` bytes
// received (terminator and trailer included); 0 when there is none.
inline uint32_t ReadDebugMissed(const char* data, size_t textLength, size_t size) {
    const char* at = data + textLength + 1;
    if (textLength + 1 + kDebugMissedTrailerSize > size) return 0;
    if (memcmp(at, kDebugMissedMark, sizeof kDebugMissedMark) != 0) return 0;
    uint32_t count;
    memcpy(&count, at + sizeof kDebugMissedMark, sizeof count);
    return count;
}

#endif  // SLOTLOG_PLATFORM_DEBUG_MISSED_H
