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

// The segments of a pattern as it is walked, for a pattern given as text.
class WalkedSegments {
public:
    WalkedSegments(const char* pattern, uint32_t maximum)
        : pattern_(pattern), length_(CountedLength(pattern, maximum)) {}
    bool StartAnchored() const { return length_ > 0 && pattern_[0] != '*'; }
    // The next segment; false at the end. `final`: no "*" follows it.
    bool Next(const char** segment, uint32_t* length, bool* final) {
        while (at_ < length_ && pattern_[at_] == '*') ++at_;
        if (at_ == length_) return false;
        uint32_t end = at_;
        while (end < length_ && pattern_[end] != '*') ++end;
        *segment = pattern_ + at_;
        *length = end - at_;
        *final = end == length_;
        at_ = end;
        return true;
    }

private:
    const char* pattern_;
    uint32_t length_;
    uint32_t at_ = 0;
};

// The segments of a prepared pattern.
class PreparedSegments {
public:
    explicit PreparedSegments(const PreparedPattern* prepared) : prepared_(prepared) {}
    bool StartAnchored() const { return prepared_->startAnchored != 0; }
    bool Next(const char** segment, uint32_t* length, bool* final) {
        if (next_ == prepared_->count) return false;
        const PatternSegment& at = prepared_->segments[next_++];
        *segment = prepared_->pattern + at.at;
        *length = at.length;
        *final = next_ == prepared_->count && prepared_->lastIsFinal;
        return true;
    }

private:
    const PreparedPattern* prepared_;
    uint32_t next_ = 0;
};

// The walk of the filter rules over the segments in pattern order, each
// after the text the ones before it consumed.
template <typename Segments>
uint32_t MatchSegments(const char* text, uint32_t textMaximum, Segments& segments) {
    const char* segment;
    uint32_t length;
    bool final;
    // No segment is the common case: the text, maybe a long comment, is then
    // not even measured; nor is it for a pattern that only tests its start.
    if (!segments.Next(&segment, &length, &final)) return 1;
    uint32_t position = 0;  // in the text; segments before it are matched
    if (segments.StartAnchored()) {
        // Also for a final segment: a pattern without "*" is a prefix.
        if (!StartsWith(text, textMaximum, segment, length)) return 0;
        position = length;
        if (!segments.Next(&segment, &length, &final)) return 1;
    }
    const uint32_t textLength = CountedLength(text, textMaximum);
    do {
        if (final) {
            return textLength - position >= length &&
                           SameSegment(text + textLength - length, segment, length)
                       ? 1u
                       : 0u;
        }
        // The leftmost occurrence leaves the most text for what follows, so
        // no other occurrence needs to be tried.
        position = FindSegment(text, position, textLength, segment, length);
        if (position == textLength) return 0;
        position += length;
    } while (segments.Next(&segment, &length, &final));
    return 1;
}

}  // namespace

uint32_t FilterMatches(const char* text, uint32_t textMaximum, const char* pattern,
                       uint32_t patternMaximum) {
    WalkedSegments segments(pattern, patternMaximum);
    return MatchSegments(text, textMaximum, segments);
}

uint32_t FilterMatchesPrepared(const char* text, uint32_t textMaximum,
                               const PreparedPattern* prepared) {
    if (prepared == nullptr) return 1;
    PreparedSegments segments(prepared);
    return MatchSegments(text, textMaximum, segments);
}
