#include "platform/profile_text.h"

#include <string.h>

namespace {

// Longer lines are kept up to this size; the rest of such a line is skipped.
enum : uint32_t { kLineCapacity = 4096, kChunkCapacity = 4096 };

// The source's bytes one at a time, a chunk read at once.
struct ByteReader {
    const ProfileSource* source;
    char chunk[kChunkCapacity];
    uint32_t at;
    uint32_t filled;

    // The next byte, or -1 at the end.
    int Next() {
        if (at == filled) {
            filled = source->read(source->context, chunk, sizeof chunk);
            at = 0;
            if (filled == 0) return -1;
        }
        return static_cast<unsigned char>(chunk[at++]);
    }
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Narrows [*begin, *end) to its part without blanks at either end.
void TrimBlanks(const char** begin, const char** end) {
    while (*begin < *end && IsBlank(**begin)) ++*begin;
    while (*end > *begin && IsBlank((*end)[-1])) --*end;
}

char LowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const char* begin, const char* end, const char* name) {
    size_t length = static_cast<size_t>(end - begin);
    if (strlen(name) != length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (LowerCase(begin[i]) != LowerCase(name[i])) return false;
    }
    return true;
}

// Reads one line into `line` (terminated, without its line feed, cut to the
// buffer). Returns false at the end of the text.
bool ReadLine(ByteReader* reader, char* line, size_t capacity) {
    size_t length = 0;
    int c = reader->Next();
    if (c < 0) return false;
    while (c >= 0 && c != '\n') {
        if (length + 1 < capacity) line[length++] = static_cast<char>(c);
        c = reader->Next();
    }
    line[length] = '\0';
    return true;
}

uint32_t CopyCut(const char* begin, const char* end, char* buffer, uint32_t capacity) {
    size_t length = static_cast<size_t>(end - begin);
    if (length > capacity - 1) length = capacity - 1;
    if (length > 0) memcpy(buffer, begin, length);
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
}

// Calls `onKey(keyBegin, keyEnd, valueBegin, valueEnd)` for each key line of
// the first section of that name, in the order of the text, until it
// returns true; returns whether one did.
template <typename OnKey>
bool WalkSection(const ProfileSource* source, const char* section, OnKey onKey) {
    ByteReader reader;
    reader.source = source;
    reader.at = 0;
    reader.filled = 0;
    char line[kLineCapacity];
    bool inSection = false;
    while (ReadLine(&reader, line, sizeof line)) {
        const char* begin = line;
        const char* end = line + strlen(line);
        TrimBlanks(&begin, &end);
        if (begin == end || *begin == ';') continue;
        if (*begin == '[') {
            // Only the first section of the name is looked at.
            if (inSection) return false;
            const char* nameBegin = begin + 1;
            const char* nameEnd = static_cast<const char*>(memchr(nameBegin, ']', end - nameBegin));
            if (nameEnd == nullptr) nameEnd = end;
            TrimBlanks(&nameBegin, &nameEnd);
            inSection = SameName(nameBegin, nameEnd, section);
            continue;
        }
        if (!inSection) continue;
        const char* equals = static_cast<const char*>(memchr(begin, '=', end - begin));
        if (equals == nullptr) continue;
        const char* keyBegin = begin;
        const char* keyEnd = equals;
        TrimBlanks(&keyBegin, &keyEnd);
        const char* valueBegin = equals + 1;
        const char* valueEnd = end;
        TrimBlanks(&valueBegin, &valueEnd);
        if (onKey(keyBegin, keyEnd, valueBegin, valueEnd)) return true;
    }
    return false;
}

}  // namespace

int FindProfileValue(const ProfileSource* source, const char* section, const char* key,
                     char* buffer, uint32_t capacity, uint32_t* length) {
    return WalkSection(source, section,
                       [&](const char* keyBegin, const char* keyEnd, const char* valueBegin,
                           const char* valueEnd) {
                           if (!SameName(keyBegin, keyEnd, key)) return false;
                           if (valueEnd - valueBegin >= 2 &&
                               (*valueBegin == '"' || *valueBegin == '\'') &&
                               valueEnd[-1] == *valueBegin) {
                               ++valueBegin;
                               --valueEnd;
                           }
                           *length = CopyCut(valueBegin, valueEnd, buffer, capacity);
                           return true;
                       })
               ? 1
               : 0;
}

uint32_t ListProfileKeys(const ProfileSource* source, const char* section, char* buffer,
                         uint32_t capacity) {
    uint32_t length = 0;
    WalkSection(source, section,
                [&](const char* keyBegin, const char* keyEnd, const char*, const char*) {
                    uint32_t size = static_cast<uint32_t>(keyEnd - keyBegin);
                    if (length + size + 2 > capacity) return true;
                    memcpy(buffer + length, keyBegin, size);
                    length += size;
                    buffer[length++] = '\0';
                    return false;
                });
    buffer[length] = '\0';
    return length;
}

uint32_t CopyProfileDefault(const char* defaultText, char* buffer, uint32_t capacity) {
    const char* text = defaultText != nullptr ? defaultText : "";
    return CopyCut(text, text + strlen(text), buffer, capacity);
}
