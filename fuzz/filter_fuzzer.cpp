// FilterMatches, and the same pattern taken apart by PreparePattern, against
// a plain backtracking matcher of the filter rules.
//
// Input: a flags byte (bit 0: null text, bit 1: null pattern), the text's
// and the pattern's maximum length (16 bits each, 0xFFFF for no bound), the
// text's length in the input (16 bits, taken modulo what is left), then the
// text and the pattern. Each is handed over in a heap block that ends where
// its maximum (or its terminator) says reading must stop, so that a read
// beyond it is an AddressSanitizer report.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "entries/filter.h"
#include "fuzz_check.h"

namespace {

uint32_t Read16(const uint8_t* data) { return data[0] | (static_cast<uint32_t>(data[1]) << 8); }

uint32_t MaximumOf(uint32_t value) { return value == 0xFFFF ? 0xFFFFFFFFu : value; }

// The characters that take part: up to the terminator, at most `maximum`.
size_t TextLength(const char* text, uint32_t maximum) {
    size_t length = 0;
    if (text == nullptr) return 0;
    while (length < maximum && text[length] != '\0') ++length;
    return length;
}

// Whole-text match where "*" stands for any run (the empty one included) and
// every other byte for itself: on a mismatch, the last "*" seen takes one
// character more.
bool WildcardMatches(const char* text, size_t textLength, const char* pattern,
                     size_t patternLength) {
    size_t t = 0, p = 0;
    size_t star = SIZE_MAX, starText = 0;
    while (t < textLength) {
        if (p < patternLength && pattern[p] == '*') {
            star = p++;
            starText = t;
        } else if (p < patternLength && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != SIZE_MAX) {
            p = star + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < patternLength && pattern[p] == '*') ++p;
    return p == patternLength;
}

// The filter rules: a pattern without any "*" tests only the beginning of the
// text; one with a "*" must match the whole text, so a first segment not
// after a "*" anchors at the start and a last one after a "*" at the end.
bool ReferenceMatches(const char* text, size_t textLength, const char* pattern,
                      size_t patternLength) {
    if (memchr(pattern, '*', patternLength) == nullptr) {
        return textLength >= patternLength && memcmp(text, pattern, patternLength) == 0;
    }
    return WildcardMatches(text, textLength, pattern, patternLength);
}

// A heap copy of `length` input bytes that may be read up to `maximum`: cut
// at the maximum, or terminated when the maximum lies beyond the bytes.
char* Argument(const uint8_t* bytes, size_t length, uint32_t maximum) {
    size_t size = maximum < length ? maximum : length;
    bool terminated = maximum > length;
    char* copy = static_cast<char*>(malloc(size + (terminated ? 1 : 0)));
    if (size > 0) memcpy(copy, bytes, size);
    if (terminated) copy[size] = '\0';
    return copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    const uint8_t flags = data[0];
    const uint32_t textMaximum = MaximumOf(Read16(data + 1));
    const uint32_t patternMaximum = MaximumOf(Read16(data + 3));
    const uint8_t* rest = data + 7;
    const size_t restLength = size - 7;
    const size_t textBytes = Read16(data + 5) % (restLength + 1);

    char* text = Argument(rest, textBytes, textMaximum);
    char* pattern = Argument(rest + textBytes, restLength - textBytes, patternMaximum);
    const char* textArgument = (flags & 1) ? nullptr : text;
    const char* patternArgument = (flags & 2) ? nullptr : pattern;

    const size_t textLength = TextLength(textArgument, textMaximum);
    const size_t patternLength = TextLength(patternArgument, patternMaximum);
    const bool expected = ReferenceMatches(textArgument ? textArgument : "", textLength,
                                           patternArgument ? patternArgument : "", patternLength);
    char* before = static_cast<char*>(malloc(patternLength + 1));
    if (patternLength > 0) memcpy(before, pattern, patternLength);

    uint32_t first = FilterMatches(textArgument, textMaximum, patternArgument, patternMaximum);
    uint32_t second = FilterMatches(textArgument, textMaximum, patternArgument, patternMaximum);
    FuzzCheck(first == (expected ? 1u : 0u), "FilterMatches differs from the reference");
    FuzzCheck(second == first, "a second test gives another result");
    FuzzCheck(patternLength == 0 || memcmp(before, pattern, patternLength) == 0,
              "the test changed the pattern");
    // The same pattern taken apart once, as the registry stores it.
    if (patternLength <= 0xFFFF) {
        PreparedPattern* prepared = static_cast<PreparedPattern*>(
            malloc(PreparedPatternSize(static_cast<uint32_t>(patternLength))));
        PreparePattern(patternArgument, static_cast<uint32_t>(patternLength), prepared);
        FuzzCheck(FilterMatchesPrepared(textArgument, textMaximum, prepared) == first,
                  "the prepared pattern gives another result");
        free(prepared);
    }

    free(before);
    free(pattern);
    free(text);
    return 0;
}
