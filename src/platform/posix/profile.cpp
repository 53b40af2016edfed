// INI files read the way Windows profile functions read them, as far as the
// library relies on it: section and key names compared without regard to
// case, blanks around names and values dropped, one pair of matching quotes
// around a value removed, ";" lines ignored, the first matching section and
// the first matching key in it win.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

// Longer lines are kept up to this size; the rest of such a line is skipped.
enum : size_t { kLineCapacity = 4096 };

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
// buffer). Returns false at the end of the file.
bool ReadLine(FILE* file, char* line, size_t capacity) {
    size_t length = 0;
    int c = getc(file);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        if (length + 1 < capacity) line[length++] = static_cast<char>(c);
        c = getc(file);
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
// the first section of that name, in the order of the file, until it
// returns true; returns whether one did.
template <typename OnKey>
bool WalkSection(FILE* file, const char* section, OnKey onKey) {
    char line[kLineCapacity];
    bool inSection = false;
    while (ReadLine(file, line, sizeof line)) {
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

// Finds the key's value; on success copies it and returns true.
bool FindValue(FILE* file, const char* section, const char* key, char* buffer, uint32_t capacity,
               uint32_t* length) {
    return WalkSection(file, section,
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
                       });
}

// Opens an INI file to read, or null.
FILE* OpenProfile(const char* path) {
    if (path == nullptr || !PlatformFileReadable(path)) return nullptr;
    return fopen(path, "re");
}

}  // namespace

int PlatformFileReadable(const char* path) {
    if (path == nullptr) return 0;
    // Non-blocking, so that a FIFO of that name cannot stall the caller.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return 0;
    struct stat status;
    // Windows opens files only; a folder of that name is no INI file there.
    int readable = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    close(fd);
    return readable;
}

uint32_t PlatformReadProfileString(const char* section, const char* key, const char* defaultText,
                                   char* buffer, uint32_t capacity, const char* path) {
    if (buffer == nullptr || capacity == 0) return 0;
    FILE* file = section != nullptr && key != nullptr ? OpenProfile(path) : nullptr;
    if (file != nullptr) {
        uint32_t length = 0;
        bool found = FindValue(file, section, key, buffer, capacity, &length);
        fclose(file);
        if (found) return length;
    }
    const char* text = defaultText != nullptr ? defaultText : "";
    return CopyCut(text, text + strlen(text), buffer, capacity);
}

uint32_t PlatformReadProfileKeys(const char* section, char* buffer, uint32_t capacity,
                                 const char* path) {
    if (buffer == nullptr || capacity < 2) return 0;
    uint32_t length = 0;
    FILE* file = section != nullptr ? OpenProfile(path) : nullptr;
    if (file != nullptr) {
        // Names that no longer fit, with their terminator and the list's, are
        // left out.
        WalkSection(file, section,
                    [&](const char* keyBegin, const char* keyEnd, const char*, const char*) {
                        uint32_t size = static_cast<uint32_t>(keyEnd - keyBegin);
                        if (length + size + 2 > capacity) return true;
                        memcpy(buffer + length, keyBegin, size);
                        length += size;
                        buffer[length++] = '\0';
                        return false;
                    });
        fclose(file);
    }
    buffer[length] = '\0';
    return length;
}
