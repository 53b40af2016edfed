#include "platform/win32/wide_path.h"

#include <string.h>
#include <wchar.h>

#include <atomic>

#include "platform/platform.h"

namespace {

std::atomic<UINT> g_codePage{CP_ACP};

}  // namespace

void PlatformUseUtf8Names(void) { g_codePage.store(CP_UTF8, std::memory_order_relaxed); }

UINT NarrowNameCodePage(void) { return g_codePage.load(std::memory_order_relaxed); }

bool WidePathOf(const char* path, DWORD limit, wchar_t* wide) {
    wchar_t given[kWidePathCapacity];
    if (MultiByteToWideChar(NarrowNameCodePage(), 0, path, -1, given, kWidePathCapacity) == 0) {
        if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        given[0] = L'\0';  // text that is not in the code page names nothing
    }
    // Absolute and short: its full form is no longer.
    size_t length = strlen(path);
    bool absolute = (path[0] != '\0' && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
                    (path[0] == '\\' && path[1] == '\\');
    if (length < limit && absolute) {
        wcscpy(wide, given);
        return true;
    }
    // Already the long form, or a device (\\.\pipe\x): as given.
    if (wcsncmp(given, L"\\\\?\\", 4) == 0 || wcsncmp(given, L"\\\\.\\", 4) == 0) {
        wcscpy(wide, given);
        return true;
    }
    const DWORD room = kWidePathCapacity - 8;  // for the prefix
    DWORD fullLength = given[0] != L'\0' ? GetFullPathNameW(given, room, wide + 8, nullptr) : 0;
    if (fullLength >= room) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    if (fullLength < limit) {  // also an empty path, or one with no full form
        wcscpy(wide, given);
        return true;
    }
    const wchar_t* prefix = L"\\\\?\\";
    const wchar_t* rest = wide + 8;
    if (rest[0] == L'\\' && rest[1] == L'\\') {  // \\server\share
        prefix = L"\\\\?\\UNC\\";
        rest += 2;
    }
    size_t prefixLength = wcslen(prefix);
    memmove(wide + prefixLength, rest, (wcslen(rest) + 1) * sizeof(wchar_t));
    memcpy(wide, prefix, prefixLength * sizeof(wchar_t));
    return true;
}

int NarrowTextOf(const wchar_t* text, int length, char* buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) return 0;
    UINT codePage = NarrowNameCodePage();
    const int room = capacity - 1;
    int units = length < room ? length : room;
    while (units > 0 &&
           WideCharToMultiByte(codePage, 0, text, units, nullptr, 0, nullptr, nullptr) > room) {
        --units;
    }
    int written =
        units > 0 ? WideCharToMultiByte(codePage, 0, text, units, buffer, room, nullptr, nullptr) : 0;
    if (written < 0) written = 0;
    buffer[written] = '\0';
    return written;
}
