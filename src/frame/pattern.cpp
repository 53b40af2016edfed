#include "frame/pattern.h"

size_t PreparedPatternSize(uint32_t length) {
    // Segments need a "*" between them: at most one for every two characters.
    size_t segments = length / 2 + 1;
    return offsetof(PreparedPattern, segments) + segments * sizeof(PatternSegment);
}

void PreparePattern(const char* pattern, uint32_t length, PreparedPattern* prepared) {
    prepared->pattern = pattern;
    prepared->count = 0;
    prepared->startAnchored = length > 0 && pattern[0] != '*';
    prepared->lastIsFinal = length > 0 && pattern[length - 1] != '*';
    uint32_t at = 0;
    while (at < length) {
        if (pattern[at] == '*') {
            ++at;
            continue;
        }
        uint32_t end = at;
        while (end < length && pattern[end] != '*') ++end;
        PatternSegment& segment = prepared->segments[prepared->count++];
        segment.at = static_cast<uint16_t>(at);
        segment.length = static_cast<uint16_t>(end - at);
        at = end;
    }
}
