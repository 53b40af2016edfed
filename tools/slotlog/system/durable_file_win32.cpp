// Replacing and reading whole files on Windows: a temporary created new
// (CREATE_NEW never opens what is there), flushed to the disk, moved over
// the old; reads that take only a file on disk, not a link or a pipe. Names
// are the command's (UTF-8), for the wide calls in the long form where
// needed (see file_names.h).
#include "system/durable_file.h"

#include <fcntl.h>
#include <io.h>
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
    if (!WidePathOf(name.c_str(), MAX_PATH, wide)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(wide, access, sharing, nullptr, disposition, flags, nullptr);
}

void DeleteNamed(const std::string& name) {
    wchar_t wide[kWidePathCapacity];
    if (WidePathOf(name.c_str(), MAX_PATH, wide)) DeleteFileW(wide);
}

}  // namespace

FileReplacement::~FileReplacement() { Discard(); }

void FileReplacement::Discard() {
    if (file_ != nullptr) fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) DeleteNamed(temporary_);
    temporary_.clear();
}

bool FileReplacement::Open(const std::string& path, bool, std::string* error) {
    Discard();
    path_ = path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD code = 0;
    for (int attempt = 0; attempt < kNameAttempts && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporary_ = TemporaryName(path, attempt);
        handle = CreateNamed(temporary_, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        code = GetLastError();
        if (handle == INVALID_HANDLE_VALUE && code != ERROR_FILE_EXISTS) break;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        temporary_.clear();
        *error = "cannot create a temporary file: " + Win32ErrorText(code);
        return false;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    file_ = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (file_ == nullptr) {
        if (fd < 0) {
            CloseHandle(handle);
        } else {
            _close(fd);
        }
        *error = "cannot create a temporary file";
        Discard();
        return false;
    }
    return true;
}

bool FileReplacement::Commit(std::string* error) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_)));
    bool ok = fflush(file_) == 0 && FlushFileBuffers(handle);
    DWORD code = GetLastError();
    ok = fclose(file_) == 0 && ok;
    file_ = nullptr;
    wchar_t from[kWidePathCapacity];
    wchar_t to[kWidePathCapacity];
    bool named = WidePathOf(temporary_.c_str(), MAX_PATH, from) &&
                 WidePathOf(path_.c_str(), MAX_PATH, to);
    if (!named) code = ERROR_FILENAME_EXCED_RANGE;
    if (ok && named && MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        temporary_.clear();
        return true;
    }
    if (ok && named) code = GetLastError();
    *error = Win32ErrorText(code);
    Discard();
    return false;
}

// Ownership and write permission are the folder's ACLs' concern on Windows:
// `ownOnly` asks nothing more here.
SmallFileRead ReadSmallFile(const std::string& path, size_t largest, std::string* contents,
                            std::string* error, bool) {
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
