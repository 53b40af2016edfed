// INI text read the way Windows profile functions read it, as far as the
// library relies on it: section and key names compared without regard to
// case, blanks around names and values dropped, one pair of matching quotes
// around a value removed, ";" lines ignored, the first matching section and
// the first matching key in it win. The POSIX half reads every INI file
// through it; Windows reads one through it when the path is too long for
// its profile functions.
#ifndef SLOTLOG_PLATFORM_PROFILE_TEXT_H
#define SLOTLOG_PLATFORM_PROFILE_TEXT_H

#include <stdint.h>

// Where the text comes from: `read` copies up to `capacity` bytes of it and
// returns how many, 0 at its end (or when it cannot be read).
struct ProfileSource {
    uint32_t (*read)(void* context, char* buffer, uint32_t capacity);
    void* context;
};

// The value of `key` in `section`, terminated and cut to capacity - 1
// characters, its length in `length`: 1 when the key is there, else 0.
int FindProfileValue(const ProfileSource* source, const char* section, const char* key,
                     char* buffer, uint32_t capacity, uint32_t* length);

// The key names of `section` as PlatformReadProfileKeys lists them (names
// that no longer fit are left out); returns the list's length without its
// final terminator.
uint32_t ListProfileKeys(const ProfileSource* source, const char* section, char* buffer,
                         uint32_t capacity);

// The default text in place of a missing key, cut as a value is (a null
// default is the empty text); returns its length.
uint32_t CopyProfileDefault(const char* defaultText, char* buffer, uint32_t capacity);

#endif  // SLOTLOG_PLATFORM_PROFILE_TEXT_H
