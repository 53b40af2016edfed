#include "text/escape.h"

#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const char kHex[] = "0123456789abcdef";

// Bytes that pass unchanged in each form: a table so that the common case
// is one lookup a byte.
struct PassTables {
    bool shown[256];
    bool json[256];
    PassTables() {
        for (int c = 0; c < 256; ++c) {
            shown[c] = c >= 0x20 && c < 0x7F;
            json[c] = shown[c] && c != '"' && c != '\\';
        }
    }
};
const PassTables kPass;

const uint64_t kOnes = 0x0101010101010101ull;
const uint64_t kHighs = 0x8080808080808080ull;

// True when none of the eight bytes needs a look: all within 0x20 to 0x7E.
// A borrow or a carry can only mark a byte next to one that is out of range.
bool AllPlain(uint64_t eight) {
    return (((eight - 0x20 * kOnes) | eight | (eight + kOnes)) & kHighs) == 0;
}

bool HasByte(uint64_t eight, unsigned char c) {
    uint64_t differs = eight ^ (kOnes * c);
    return ((differs - kOnes) & ~differs & kHighs) != 0;
}

bool AllPlainJson(uint64_t eight) {
    return AllPlain(eight) && !HasByte(eight, '"') && !HasByte(eight, '\\');
}

// The length of the valid UTF-8 sequence at `text`, or 0.
size_t Utf8Length(const unsigned char* text, size_t left) {
    unsigned char c = text[0];
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;   // no overlong forms
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    if (left < length || text[1] < low || text[1] > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
    }
    return length;
}

char* HexByte(char* out, const char* prefix, unsigned char c) {
    size_t length = strlen(prefix);
    memcpy(out, prefix, length);
    out += length;
    *out++ = kHex[c >> 4];
    *out++ = kHex[c & 15];
    return out;
}

#if defined(__SSE2__)
// Sixteen bytes at a time where the processor has SSE2 (every x86-64).
template <bool (*Plain)(uint64_t)>
bool AllPlain16(__m128i v) {
    // Signed: bytes from 0x80 on are negative and fail the first test.
    __m128i plain = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)),
                                  _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
    if (Plain == AllPlainJson) {
        __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
        plain = _mm_andnot_si128(special, plain);
    }
    return _mm_movemask_epi8(plain) == 0xFFFF;
}
#endif

// Copies the run of bytes from `*at` that pass in the table, many at a time
// while they are plain, storing as it goes.
template <bool (*Plain)(uint64_t)>
char* CopyPassing(char* out, const unsigned char** at, const unsigned char* end,
                  const bool* pass) {
    const unsigned char* from = *at;
#if defined(__SSE2__)
    while (end - from >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        if (!AllPlain16<Plain>(v)) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        out += 16;
        from += 16;
    }
#endif
    while (end - from >= 8) {
        uint64_t eight;
        memcpy(&eight, from, 8);
        if (!Plain(eight)) break;
        memcpy(out, &eight, 8);
        out += 8;
        from += 8;
    }
    // The last few bytes as the eight that end the text, when this run has
    // that many: those before them are plain and are stored again unchanged.
    const unsigned char* start = *at;
    if (from < end && end - from < 8 && end - start >= 8) {
        uint64_t eight;
        memcpy(&eight, end - 8, 8);
        if (Plain(eight)) {
            memcpy(out - (from - (end - 8)), &eight, 8);
            out += end - from;
            *at = end;
            return out;
        }
    }
    while (from < end && pass[*from]) *out++ = static_cast<char>(*from++);
    *at = from;
    return out;
}

// At a byte that does not pass: copies the valid UTF-8 sequence that
// starts there and returns 0, unless it encodes a C1 control; then returns
// its length (2), or 1 for a byte that is not UTF-8. Nothing is taken then.
size_t TakeUtf8(char** out, const unsigned char** at, const unsigned char* end) {
    unsigned char c = **at;
    size_t sequence = c >= 0x80 ? Utf8Length(*at, static_cast<size_t>(end - *at)) : 0;
    if (sequence == 0) return 1;
    if (c == 0xC2 && (*at)[1] < 0xA0) return sequence;
    memcpy(*out, *at, sequence);
    *out += sequence;
    *at += sequence;
    return 0;
}

}  // namespace

char* AppendShown(char* out, const char* text, size_t length) {
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = at + length;
    while (at < end) {
        out = CopyPassing<AllPlain>(out, &at, end, kPass.shown);
        if (at == end) break;
        // A control character, a byte that is not UTF-8, or both bytes of
        // a C1 control.
        size_t count = TakeUtf8(&out, &at, end);
        for (size_t i = 0; i < count; ++i) out = HexByte(out, "\\x", at[i]);
        at += count;
    }
    return out;
}

char* AppendJson(char* out, const char* text, size_t length) {
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = at + length;
    while (at < end) {
        out = CopyPassing<AllPlainJson>(out, &at, end, kPass.json);
        if (at == end) break;
        unsigned char c = *at;
        if (c == '"' || c == '\\') {
            *out++ = '\\';
            *out++ = static_cast<char>(c);
            ++at;
            continue;
        }
        if (c == '\n' || c == '\r' || c == '\t') {
            *out++ = '\\';
            *out++ = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
            ++at;
            continue;
        }
        // A control character, a C1 control (its code point), or a byte that
        // is not UTF-8 (its Latin-1 reading): the same \u00XX.
        size_t count = TakeUtf8(&out, &at, end);
        if (count == 0) continue;
        out = HexByte(out, "\\u00", count == 2 ? at[1] : c);
        at += count;
    }
    return out;
}

std::string ShownText(const std::string& text) {
    std::string shown(ShownCapacity(text.size()), '\0');
    char* end = AppendShown(&shown[0], text.data(), text.size());
    shown.resize(static_cast<size_t>(end - &shown[0]));
    return shown;
}
