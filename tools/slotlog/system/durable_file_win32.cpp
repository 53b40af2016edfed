// Replacing and reading small files on Windows: a temporary created new
// (CREATE_NEW never opens what is there), flushed to the disk, moved over
// the old; reads that take only a file on disk, not a link or a pipe. Names
// are the command's (UTF-8), for the wide calls in the long form where
// needed (see file_names.h).
#include "system/durable_file.h"

#include <windows.h>

#include "platform/win32/wide_path.h"
#include "system/win32_error.h"

namespace {

const int kNameAttempts = 16;

// A name nobody can tell in advance: the process, the time and a counter.
std::string TemporaryName(const std::string& path, int attempt) {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    char suffix[64];
    wsprintfA(suffix, ".%lx%lx%x", GetCurrentProcessId(),
              static_cast<unsigned long>(counter.LowPart), attempt);
    return path + suffix;
}

// CreateFileW by the command's name of the file; ERROR_FILENAME_EXCED_RANGE
// for a name too long for any call.
HANDLE CreateNamed(const std::string& name, DWORD access, DWORD sharing, DWORD disposition,
                   DWORD flags) {
    wchar_t wide[kWidePathCapacity];
    if (!WidePathOf(name.c_str(), MAX_PATH, wide)) return INVALID_HANDLE_VALUE;
    return CreateFileW(wide, access, sharing, nullptr, disposition, flags, nullptr);
}

}  // namespace

bool ReplaceFileContents(const std::string& path, const std::string& contents,
                         std::string* error) {
    std::string temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD code = 0;
    for (int attempt = 0; attempt < kNameAttempts && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = TemporaryName(path, attempt);
        file = CreateNamed(temporary, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        code = GetLastError();
        if (file == INVALID_HANDLE_VALUE && code != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        *error = path + ": cannot create a temporary file: " + Win32ErrorText(code);
        return false;
    }
    DWORD written = 0;
    bool ok = WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written,
                        nullptr) &&
              written == contents.size() && FlushFileBuffers(file);
    code = GetLastError();
    CloseHandle(file);
    wchar_t from[kWidePathCapacity];
    wchar_t to[kWidePathCapacity];
    bool named = WidePathOf(temporary.c_str(), MAX_PATH, from) &&
                 WidePathOf(path.c_str(), MAX_PATH, to);
    if (ok && named &&
        MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    if (ok) code = GetLastError();
    *error = path + ": " + Win32ErrorText(code);
    if (named) DeleteFileW(from);
    return false;
}

SmallFileRead ReadSmallFile(const std::string& path, size_t largest, std::string* contents,
                            std::string* error) {
    // FILE_FLAG_OPEN_REPARSE_POINT: a link is opened as itself and refused
    // below, never followed.
    HANDLE file = CreateNamed(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            return SmallFileRead::Missing;
        }
        *error = "cannot read " + path + ": " + Win32ErrorText(code);
        return SmallFileRead::Failed;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        *error = "cannot read " + path + ": it is not a regular file";
        CloseHandle(file);
        return SmallFileRead::Failed;
    }
    contents->clear();
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            *error = "cannot read " + path + ": " + Win32ErrorText(GetLastError());
            CloseHandle(file);
            return SmallFileRead::Failed;
        }
        if (got == 0) break;
        contents->append(buffer, got);
        if (contents->size() > largest) {
            *error = "cannot read " + path + ": it is larger than " + std::to_string(largest) +
                     " bytes";
            CloseHandle(file);
            return SmallFileRead::Failed;
        }
    }
    CloseHandle(file);
    return SmallFileRead::Read;
}
