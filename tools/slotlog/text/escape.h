// How logged bytes reach the output. Logged texts are outside input: no
// control byte of a file or of the debugger output is written as it is
// unless the user asks for raw output.
//
// Shown form: the bytes 0x00 to 0x1F and 0x7F, bytes that are not part of
// valid UTF-8, and the UTF-8 forms of the C1 controls U+0080 to U+009F
// become \xNN (lower-case hexadecimal, one per byte); everything else,
// backslashes included, stays as it is.
//
// JSON form (the contents of a JSON string): " and \ are escaped, \n \r \t
// get their short forms, the other characters below 0x20, 0x7F and the C1
// controls become \u00XX; a byte that is not part of valid UTF-8 becomes
// \u00XX of its Latin-1 reading. Valid UTF-8 passes through, so the result
// is valid UTF-8 and valid JSON for any bytes.
#ifndef SLOTLOG_TOOLS_ESCAPE_H
#define SLOTLOG_TOOLS_ESCAPE_H

#include <stddef.h>
#include <string.h>

#include <string>

// Room the escaped forms need at most for `length` bytes.
inline size_t ShownCapacity(size_t length) { return 4 * length; }
inline size_t JsonCapacity(size_t length) { return 6 * length; }

// Each writes the escaped bytes at `out` and returns the end.
char* AppendShown(char* out, const char* text, size_t length);
char* AppendJson(char* out, const char* text, size_t length);

// The shown form, or with `raw` the bytes as they are.
inline char* AppendShownOrRaw(char* out, const char* text, size_t length, bool raw) {
    if (!raw) return AppendShown(out, text, length);
    memcpy(out, text, length);
    return out + length;
}

// The shown form of a whole text.
std::string ShownText(const std::string& text);

#endif  // SLOTLOG_TOOLS_ESCAPE_H
