// The scratch file on Windows: deleted by the system when its last handle
// closes (FILE_FLAG_DELETE_ON_CLOSE), which the end of the process does
// too; readers open it by its name, sharing its deletion.
#include "system/scratch_file.h"

#include <windows.h>

#include "platform/win32/wide_path.h"
#include "system/win32_error.h"

ScratchFile::~ScratchFile() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool ScratchFile::Create(std::string* error) {
    // The temporary folder in the command's names (see file_names.h).
    wchar_t wideFolder[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, wideFolder);
    char folder[4 * MAX_PATH + 1];
    if (length == 0 || length > MAX_PATH ||
        NarrowTextOf(wideFolder, static_cast<int>(length), folder, sizeof folder) == 0) {
        *error = "cannot make a temporary copy: no temporary folder";
        return false;
    }
    static unsigned serial = 0;
    DWORD code = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = std::string(folder) + "slotlog-stdin-" +
                           std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial) +
                           ".log";
        wchar_t wide[kWidePathCapacity];
        if (!WidePathOf(name.c_str(), MAX_PATH, wide)) {
            code = ERROR_FILENAME_EXCED_RANGE;
            break;
        }
        HANDLE file = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                  nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            handle_ = reinterpret_cast<intptr_t>(file);
            path_ = name;
            return true;
        }
        code = GetLastError();
        if (code != ERROR_FILE_EXISTS) break;
    }
    *error = "cannot make a temporary copy in " + std::string(folder) + ": " + Win32ErrorText(code);
    return false;
}

bool ScratchFile::Write(const char* data, size_t length, std::string* error) {
    while (length > 0) {
        DWORD piece = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle_), data, piece, &written, nullptr) ||
            written == 0) {
            *error = "cannot write the temporary copy: " + Win32ErrorText(GetLastError());
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}
