#include "entries/filter.h"

#include <string.h>

#include "frame/counted_string.h"

namespace {

// memcmp(text, segment, length) == 0 for a text of at least `length`
// characters. The first and last characters are compared in place, since a
// call of the C library costs more than most of these comparisons: most
// candidates differ there, and a segment of one or two characters needs no
// call at all.
inline bool SameSegment(const char* text, const char* segment, uint32_t length) {
    if (text[0] != segment[0] || text[length - 1] != segment[length - 1]) return false;
    return length <= 2 || memcmp(text + 1, segment + 1, length - 2) == 0;
}

// Leftmost start of `segment` in text[from, end), or `end` when it is absent.
uint32_t FindSegment(const char* text, uint32_t from, uint32_t end, const char* segment,
                     uint32_t length) {
    while (from + length <= end) {
        const void* first = memchr(text + from, segment[0], end - length - from + 1);
        if (first == nullptr) return end;
        from = static_cast<uint32_t>(static_cast<const char*>(first) - text);
        if (SameSegment(text + from, segment, length)) return from;
        ++from;
    }
    return end;
}

// Whether the counted text begins with `segment` (no terminator in it). The
// text need not be measured: a terminator ends the comparison as a mismatch,
// and nothing past it or past the maximum is read.
inline bool StartsWith(const char* text, uint32_t maximum, const char* segment,
                       uint32_t length) {
    if (text == nullptr || maximum < length) return false;
    for (uint32_t i = 0; i < length; ++i) {
        if (text[i] != segment[i]) return false;
    }
    return true;
}

}  // namespace

uint32_t FilterMatches(const char* text, uint32_t textMaximum, const char* pattern,
                       uint32_t patternMaximum) {
    const uint32_t patternLength = CountedLength(pattern, patternMaximum);
    // No filter is the common case: the text, maybe a long comment, is then
    // not even measured; nor is it for a pattern that only tests its start.
    if (patternLength == 0) return 1;
    uint32_t textLength = 0;
    bool measured = false;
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
            if (!StartsWith(text, textMaximum, segment, length)) return 0;
            position += length;
            at += length;
            continue;
        }
        if (!measured) {
            textLength = CountedLength(text, textMaximum);
            measured = true;
        }
        if (final) {
            if (textLength - position < length ||
                !SameSegment(text + textLength - length, segment, length)) {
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
