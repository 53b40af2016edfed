// INI files on Windows. The system's profile functions read a file whose
// path they take (GetPrivateProfileStringA for ANSI names, the wide one for
// UTF-8 names); they refuse a path whose full form has MAX_PATH characters
// or more, and such a file, opened through its long form, is read through
// the shared reader of profile_text.cpp instead.
#include <windows.h>

#include <string.h>
#include <wchar.h>

#include "platform/platform.h"
#include "platform/profile_text.h"
#include "platform/win32/wide_path.h"

namespace {

enum : int { kNameCapacity = 1024 };

bool IsLongForm(const wchar_t* wide) { return wcsncmp(wide, L"\\\\?\\", 4) == 0; }

HANDLE OpenToRead(const wchar_t* wide) {
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, FALSE};
    return CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &security,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

uint32_t ReadHandle(void* context, char* buffer, uint32_t capacity) {
    DWORD got = 0;
    if (!ReadFile(*static_cast<HANDLE*>(context), buffer, capacity, &got, nullptr)) return 0;
    return got;
}

// A narrow name (section, key, default) for the wide profile function.
const wchar_t* WideName(const char* name, wchar_t* wide) {
    if (name == nullptr) return nullptr;
    if (MultiByteToWideChar(NarrowNameCodePage(), 0, name, -1, wide, kNameCapacity) == 0) {
        wide[0] = L'\0';
    }
    return wide;
}

// The file at a long path through the shared reader: 1 when it opened.
int ReadLongForm(const wchar_t* wide, const char* section, const char* key, char* buffer,
                 uint32_t capacity, uint32_t* length) {
    HANDLE file = OpenToRead(wide);
    if (file == INVALID_HANDLE_VALUE) return 0;
    ProfileSource source = {ReadHandle, &file};
    *length = key != nullptr ? 0 : ListProfileKeys(&source, section, buffer, capacity);
    int found = key == nullptr || FindProfileValue(&source, section, key, buffer, capacity, length);
    CloseHandle(file);
    return found;
}

}  // namespace

// Opens the file for reading and closes it at once: the INI existence test.
int PlatformFileReadable(const char* path) {
    wchar_t wide[kWidePathCapacity];
    if (path == nullptr || !WidePathOf(path, MAX_PATH, wide)) return 0;
    HANDLE file = OpenToRead(wide);
    if (file == INVALID_HANDLE_VALUE) return 0;
    CloseHandle(file);
    return 1;
}

uint32_t PlatformReadProfileString(const char* section, const char* key, const char* defaultText,
                                   char* buffer, uint32_t capacity, const char* path) {
    if (buffer == nullptr || capacity == 0) return 0;
    wchar_t wide[kWidePathCapacity];
    if (path == nullptr || section == nullptr || key == nullptr ||
        !WidePathOf(path, MAX_PATH, wide)) {
        return CopyProfileDefault(defaultText, buffer, capacity);
    }
    if (IsLongForm(wide)) {
        uint32_t length = 0;
        if (ReadLongForm(wide, section, key, buffer, capacity, &length)) return length;
        return CopyProfileDefault(defaultText, buffer, capacity);
    }
    if (NarrowNameCodePage() == CP_ACP) {
        return GetPrivateProfileStringA(section, key, defaultText, buffer, capacity, path);
    }
    wchar_t wideSection[kNameCapacity], wideKey[kNameCapacity], wideDefault[kNameCapacity];
    wchar_t value[kNameCapacity];
    DWORD length = GetPrivateProfileStringW(WideName(section, wideSection), WideName(key, wideKey),
                                            WideName(defaultText != nullptr ? defaultText : "",
                                                     wideDefault),
                                            value, kNameCapacity, wide);
    return static_cast<uint32_t>(
        NarrowTextOf(value, static_cast<int>(length), buffer, static_cast<int>(capacity)));
}

uint32_t PlatformReadProfileKeys(const char* section, char* buffer, uint32_t capacity,
                                 const char* path) {
    if (buffer == nullptr || capacity < 2) return 0;
    buffer[0] = '\0';
    buffer[1] = '\0';
    wchar_t wide[kWidePathCapacity];
    if (path == nullptr || section == nullptr || !WidePathOf(path, MAX_PATH, wide)) return 0;
    if (IsLongForm(wide)) {
        uint32_t length = 0;
        return ReadLongForm(wide, section, nullptr, buffer, capacity, &length) ? length : 0;
    }
    if (NarrowNameCodePage() == CP_ACP) {
        // A null key lists the section's keys, each terminated, the list ended
        // by a second terminator.
        uint32_t length = GetPrivateProfileStringA(section, nullptr, "", buffer, capacity, path);
        if (length == 0) buffer[1] = '\0';
        buffer[length] = '\0';
        return length;
    }
    wchar_t wideSection[kNameCapacity];
    wchar_t names[4096];
    DWORD length =
        GetPrivateProfileStringW(WideName(section, wideSection), nullptr, L"", names, 4096, wide);
    // Name by name, so that a name that no longer fits is left out whole.
    uint32_t written = 0;
    for (DWORD at = 0; at < length && names[at] != L'\0';) {
        int size = static_cast<int>(wcslen(names + at));
        char name[kNameCapacity];
        int narrow = NarrowTextOf(names + at, size, name, sizeof name);
        if (written + static_cast<uint32_t>(narrow) + 2 > capacity) break;
        memcpy(buffer + written, name, static_cast<size_t>(narrow));
        written += static_cast<uint32_t>(narrow);
        buffer[written++] = '\0';
        at += static_cast<DWORD>(size) + 1;
    }
    buffer[written] = '\0';
    return written;
}
