#include "system/file_names.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <wchar.h>
#include <windows.h>

#include "platform/win32/wide_path.h"
#include "system/win32_error.h"

namespace {

// The name's form for a wide call; false (errno ENAMETOOLONG) when it is
// too long for any.
bool WideName(const std::string& name, wchar_t* wide) {
    if (WidePathOf(name.c_str(), MAX_PATH, wide)) return true;
    errno = ENAMETOOLONG;
    return false;
}

}  // namespace

FILE* OpenNamedFile(const std::string& name, const char* mode) {
    wchar_t wide[kWidePathCapacity];
    wchar_t wideMode[16];
    if (!WideName(name, wide) ||
        MultiByteToWideChar(CP_UTF8, 0, mode, -1, wideMode, 16) == 0) {
        return nullptr;
    }
    return _wfopen(wide, wideMode);
}

FILE* CreateNamedFile(const std::string& name) {
    wchar_t wide[kWidePathCapacity];
    if (!WideName(name, wide)) return nullptr;
    int fd = _wopen(wide, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) _close(fd);
    return file;
}

bool RemoveNamedFile(const std::string& name) {
    wchar_t wide[kWidePathCapacity];
    return WideName(name, wide) && DeleteFileW(wide) != 0;
}

bool RenameNamedFile(const std::string& from, const std::string& to, std::string* error) {
    wchar_t wideFrom[kWidePathCapacity];
    wchar_t wideTo[kWidePathCapacity];
    if (!WideName(from, wideFrom) || !WideName(to, wideTo)) {
        *error = Win32ErrorText(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    if (MoveFileExW(wideFrom, wideTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    *error = Win32ErrorText(GetLastError());
    return false;
}

bool NamesAFolder(const std::string& name) {
    wchar_t wide[kWidePathCapacity];
    if (!WideName(name, wide)) return false;
    DWORD attributes = GetFileAttributesW(wide);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Pipes are named \\.\pipe\NAME (\\?\pipe\NAME): opening one to look would
// take the connection that its reader is to have, so the name tells. Every
// other name that is neither a file nor a folder is a device's.
bool NamesAStream(const std::string& name) {
    wchar_t wide[kWidePathCapacity];
    if (!WideName(name, wide)) return false;
    for (wchar_t* at = wide; *at != L'\0'; ++at) {
        if (*at == L'/') *at = L'\\';
    }
    return _wcsnicmp(wide, L"\\\\.\\pipe\\", 9) == 0 || _wcsnicmp(wide, L"\\\\?\\pipe\\", 9) == 0;
}

std::filesystem::path FileSystemPath(const std::string& name) {
    return std::filesystem::u8path(name);
}

std::string FileSystemName(const std::filesystem::path& path) { return path.u8string(); }
