// Replacing a file on Windows: write, flush to the disk, move over the old.
#include "system/durable_file.h"

#include <windows.h>

#include "system/win32_error.h"

bool ReplaceFileContents(const std::string& path, const std::string& contents,
                         std::string* error) {
    std::string temporary = path + ".tmp";
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = temporary + ": " + Win32ErrorText(GetLastError());
        return false;
    }
    DWORD written = 0;
    bool ok = WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written,
                        nullptr) &&
              written == contents.size() && FlushFileBuffers(file);
    DWORD code = GetLastError();
    CloseHandle(file);
    if (ok && MoveFileExA(temporary.c_str(), path.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    if (ok) code = GetLastError();
    *error = path + ": " + Win32ErrorText(code);
    DeleteFileA(temporary.c_str());
    return false;
}
