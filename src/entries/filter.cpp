#include "entries/filter.h"

#include <string.h>

#include "frame/counted_string.h"

namespace {

// Leftmost start of `segment` in text[from, end), or `end` when it is absent.
uint32_t FindSegment(const char* text, uint32_t from, uint32_t end, const char* segment,
                     uint32_t length) {
    while (from + length <= end) {
        const void* first = memchr(text + from, segment[0], end - length - from + 1);
        if (first == nullptr) return end;
        from = static_cast<uint32_t>(static_cast<const char*>(first) - text);
        if (memcmp(text + from, segment, length) == 0) return from;
        ++from;
    }
    return end;
}

}  // namespace

uint32_t FilterMatches(const char* text, uint32_t textMaximum, const char* pattern,
                       uint32_t patternMaximum) {
    const uint32_t patternLength = CountedLength(pattern, patternMaximum);
    // No filter is the common case: the text, maybe a long comment, is then
    // not even measured.
    if (patternLength == 0) return 1;
    const uint32_t textLength = CountedLength(text, textMaximum);
    uint32_t position = 0;  // in the text; segments before it are matched
    bool atStart = true;
    uint32_t at = 0;  // in the pattern
    while (at < patternLength) {
        if (pattern[at] == '*') {
            ++at;
            atStart = false;
            continue;
        }
        const char* segment = pattern + at;
        uint32_t length = 0;
        while (at + length < patternLength && segment[length] != '*') ++length;
        const bool final = at + length == patternLength;
        if (atStart) {
            // Also for a final segment: a pattern without "*" is a prefix.
            atStart = false;
            if (textLength < length || memcmp(text, segment, length) != 0) return 0;
        } else if (final) {
            if (textLength - position < length ||
                memcmp(text + textLength - length, segment, length) != 0) {
                return 0;
            }
            return 1;
        } else {
            // The leftmost occurrence leaves the most text for what follows,
            // so no other occurrence needs to be tried.
            position = FindSegment(text, position, textLength, segment, length);
            if (position == textLength) return 0;
        }
        position += length;
        at += length;
    }
    return 1;
}
