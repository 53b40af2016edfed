#include <windows.h>

#include "platform/platform.h"

// Opens the file for reading and closes it at once: the INI existence test.
int PlatformFileReadable(const char* path) {
    if (path == nullptr) return 0;
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, FALSE};
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &security,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    CloseHandle(file);
    return 1;
}

uint32_t PlatformReadProfileString(const char* section, const char* key, const char* defaultText,
                                   char* buffer, uint32_t capacity, const char* path) {
    if (buffer == nullptr || capacity == 0) return 0;
    return GetPrivateProfileStringA(section, key, defaultText, buffer, capacity, path);
}

uint32_t PlatformReadProfileKeys(const char* section, char* buffer, uint32_t capacity,
                                 const char* path) {
    if (buffer == nullptr || capacity < 2) return 0;
    // A null key lists the section's keys, each terminated, the list ended
    // by a second terminator.
    uint32_t length = GetPrivateProfileStringA(section, nullptr, "", buffer, capacity, path);
    if (length == 0) buffer[1] = '\0';
    buffer[length] = '\0';
    return length;
}
