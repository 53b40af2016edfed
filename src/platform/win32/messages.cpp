#include <windows.h>

#include "platform/platform.h"

// The texts live in the string-table resource compiled from slotlog.rc. They
// are read through kernel32's resource calls rather than LoadStringA: that
// one is USER32's, and a DLL that imports USER32 makes every process that
// loads it pay for USER32's start-up, a message or not.
//
// A string table is stored in blocks of 16 strings: block n + 1 holds the
// strings 16n to 16n + 15, each a count of UTF-16 units and the units, an
// empty string a count of 0.
uint32_t PlatformLoadMessage(PlatformInstance instance, uint32_t number, char* buffer,
                             uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) return 0;
    buffer[0] = '\0';
    if (number > 0xFFFFu || capacity < 2) return 0;  // resource ids are 16-bit
    HMODULE module = static_cast<HMODULE>(instance);
    // The language chosen as LoadStringA chooses it.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW((number >> 4) + 1),
                                MAKEINTRESOURCEW(6));  // RT_STRING
    if (found == nullptr) return 0;
    HGLOBAL loaded = LoadResource(module, found);
    const WCHAR* at = loaded != nullptr ? static_cast<const WCHAR*>(LockResource(loaded)) : nullptr;
    if (at == nullptr) return 0;
    const WCHAR* end = at + SizeofResource(module, found) / sizeof(WCHAR);
    for (uint32_t index = number & 15u; index > 0 && at < end; --index) at += *at + 1;
    if (at >= end || *at == 0 || at + 1 + *at > end) return 0;
    // Converted to the ANSI code page as LoadStringA converts, cut to what
    // the buffer holds.
    const int room = static_cast<int>(capacity - 1);
    int units = *at < room ? *at : room;
    while (units > 0 &&
           WideCharToMultiByte(CP_ACP, 0, at + 1, units, nullptr, 0, nullptr, nullptr) > room) {
        --units;
    }
    int length = units > 0 ? WideCharToMultiByte(CP_ACP, 0, at + 1, units, buffer, room,
                                                 nullptr, nullptr)
                           : 0;
    if (length < 0) length = 0;
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
}
