// A filter pattern taken apart once, where it is stored, so that a test
// against it never walks or measures the pattern again.
#ifndef SLOTLOG_FRAME_PATTERN_H
#define SLOTLOG_FRAME_PATTERN_H

#include <stddef.h>
#include <stdint.h>

// A run of characters other than "*": its start in the pattern and length.
struct PatternSegment {
    uint16_t at;
    uint16_t length;
};

struct PreparedPattern {
    const char* pattern;     // what the segments lie in
    uint32_t count;          // of segments; 0 matches every text
    uint32_t startAnchored;  // no "*" before the first segment
    uint32_t lastIsFinal;    // no "*" after the last segment
    PatternSegment segments[1];  // `count` of them
};

// The bytes PreparePattern needs for a pattern of `length` characters (at
// most 65535).
size_t PreparedPatternSize(uint32_t length);

// Takes the first `length` characters of `pattern` apart into `prepared`,
// which then refers to the pattern.
void PreparePattern(const char* pattern, uint32_t length, PreparedPattern* prepared);

#endif  // SLOTLOG_FRAME_PATTERN_H
