// Files, folders, header-block locks and path conventions on Windows.
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <atomic>

#include "platform/platform.h"
#include "platform/shared_block_table.h"
#include "platform/win32/shared_blocks.h"
#include "platform/win32/wide_path.h"

namespace {

HANDLE HandleOf(PlatformFile file) { return reinterpret_cast<HANDLE>(file); }

// CreateFileW on the path's wide form (see wide_path.h); a handle children
// do not inherit. A path too long even so fails with
// ERROR_FILENAME_EXCED_RANGE.
HANDLE CreateFileAt(const char* path, DWORD access, DWORD sharing, DWORD disposition,
                    DWORD flags) {
    SECURITY_ATTRIBUTES security = {};
    security.nLength = sizeof security;
    security.lpSecurityDescriptor = nullptr;
    security.bInheritHandle = FALSE;
    wchar_t wide[kWidePathCapacity];
    if (!WidePathOf(path, MAX_PATH, wide)) return INVALID_HANDLE_VALUE;
    return CreateFileW(wide, access, sharing, &security, disposition, flags, nullptr);
}

uint32_t Open(const char* path, uint32_t mode, PlatformFile* file) {
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if ((mode & PLATFORM_OPEN_UNSYNCED) == 0) flags |= FILE_FLAG_WRITE_THROUGH;
    mode &= ~static_cast<uint32_t>(PLATFORM_OPEN_UNSYNCED);
    DWORD disposition = OPEN_EXISTING;
    if (mode == PLATFORM_CREATE_NEW) disposition = CREATE_NEW;
    if (mode == PLATFORM_TRUNCATE_EXISTING) disposition = TRUNCATE_EXISTING;
    HANDLE handle = CreateFileAt(path, GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, disposition, flags);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD reason = GetLastError();
        if (reason == ERROR_FILE_EXISTS || reason == ERROR_ALREADY_EXISTS) {
            return PLATFORM_OPEN_EXISTS;
        }
        return PLATFORM_OPEN_ERROR;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {  // NUL, CON, a pipe
        CloseHandle(handle);
        return PLATFORM_OPEN_NOT_A_FILE;
    }
    *file = reinterpret_cast<PlatformFile>(handle);
    return PLATFORM_OPENED;
}

void Close(PlatformFile file) { CloseHandle(HandleOf(file)); }

int Seek(PlatformFile file, uint32_t offset) {
    LARGE_INTEGER at;
    at.QuadPart = offset;
    return SetFilePointerEx(HandleOf(file), at, nullptr, FILE_BEGIN) != 0;
}

// One read or write at the handle's position, which it moves on by what it
// moved. A read at the end of the file moves nothing.
int Transfer(PlatformFile file, void* buffer, uint32_t count, uint32_t* done, bool writing) {
    HANDLE handle = HandleOf(file);
    DWORD moved = 0;
    BOOL ok = writing ? WriteFile(handle, buffer, count, &moved, nullptr)
                      : ReadFile(handle, buffer, count, &moved, nullptr);
    if (!ok) {
        if (writing || GetLastError() != ERROR_HANDLE_EOF) return 0;
        moved = 0;
    }
    *done = moved;
    return 1;
}

int Read(PlatformFile file, void* buffer, uint32_t count, uint32_t* done) {
    return Transfer(file, buffer, count, done, false);
}

int Write(PlatformFile file, const void* buffer, uint32_t count) {
    uint32_t done = 0;
    return Transfer(file, const_cast<void*>(buffer), count, &done, true) && done == count;
}

int Truncate(PlatformFile file) {
    FILE_END_OF_FILE_INFO end = {};
    return Seek(file, 0) &&
           SetFileInformationByHandle(HandleOf(file), FileEndOfFileInfo, &end, sizeof end);
}

int Size(PlatformFile file, uint64_t* size) {
    LARGE_INTEGER bytes;
    if (!GetFileSizeEx(HandleOf(file), &bytes)) return 0;
    *size = static_cast<uint64_t>(bytes.QuadPart);
    return 1;
}

int Lock(PlatformFile file, uint32_t offset, uint32_t length) {
    return LockFile(HandleOf(file), offset, 0, length, 0) != 0;
}

int Unlock(PlatformFile file, uint32_t offset, uint32_t length) {
    return UnlockFile(HandleOf(file), offset, 0, length, 0) != 0;
}

DWORD Attributes(const char* path) {
    wchar_t wide[kWidePathCapacity];
    if (!WidePathOf(path, MAX_PATH, wide)) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(wide);
}

uint32_t PathState(const char* path) {
    if (Attributes(path) != INVALID_FILE_ATTRIBUTES) return PLATFORM_PATH_EXISTS;
    return GetLastError() == ERROR_FILE_NOT_FOUND ? PLATFORM_PATH_MISSING : PLATFORM_PATH_ERROR;
}

int CreateFolder(const char* path) {
    wchar_t wide[kWidePathCapacity];
    return WidePathOf(path, kFolderPathLimit, wide) && CreateDirectoryW(wide, nullptr) != 0;
}

uint32_t OpenRead(const char* path, PlatformFile* file) {
    // Deleting is shared too, so that a reader never keeps a file from being
    // replaced.
    HANDLE handle = CreateFileAt(path, GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD reason = GetLastError();
        if (reason == ERROR_FILENAME_EXCED_RANGE) return PLATFORM_READ_TOO_LONG;
        if (reason == ERROR_FILE_NOT_FOUND || reason == ERROR_PATH_NOT_FOUND ||
            reason == ERROR_INVALID_NAME) {
            return PLATFORM_READ_MISSING;
        }
        if (reason == ERROR_ACCESS_DENIED) {
            // What Windows says for a folder, too.
            DWORD attributes = Attributes(path);
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                return PLATFORM_READ_NOT_FILE;
            }
            return PLATFORM_READ_DENIED;
        }
        return PLATFORM_READ_ERROR;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return PLATFORM_READ_NOT_FILE;
    }
    *file = reinterpret_cast<PlatformFile>(handle);
    return PLATFORM_READ_OPENED;
}

uint32_t LockShared(PlatformFile file, uint32_t offset, uint32_t length) {
    OVERLAPPED at = {};
    at.Offset = offset;
    if (LockFileEx(HandleOf(file), LOCKFILE_FAIL_IMMEDIATELY, 0, length, 0, &at)) {
        return PLATFORM_LOCK_TAKEN;
    }
    DWORD reason = GetLastError();
    return reason == ERROR_LOCK_VIOLATION || reason == ERROR_IO_PENDING ? PLATFORM_LOCK_BUSY
                                                                        : PLATFORM_LOCK_UNSUPPORTED;
}

// A read or write at `position` on a handle opened for plain (not
// overlapped) calls.
OVERLAPPED At(uint64_t position) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    return at;
}

int ReadAt(PlatformFile file, uint64_t offset, void* buffer, uint32_t count, uint32_t* done) {
    char* into = static_cast<char*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        OVERLAPPED at = At(offset + total);
        DWORD got = 0;
        if (!ReadFile(HandleOf(file), into + total, count - total, &got, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return 0;
        }
        if (got == 0) break;  // end of file
        total += got;
    }
    *done = total;
    return 1;
}

// A write at an offset moves the handle's position too, which no caller of
// this one relies on.
uint32_t WriteAt(PlatformFile file, uint64_t offset, const void* buffer, uint32_t count,
                 uint32_t* done) {
    const char* from = static_cast<const char*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        OVERLAPPED at = At(offset + total);
        DWORD put = 0;
        if (!WriteFile(HandleOf(file), from + total, count - total, &put, &at) || put == 0) {
            *done = total + put;
            return PLATFORM_WRITE_FAILED;
        }
        total += put;
    }
    *done = total;
    return PLATFORM_WRITE_DONE;
}

int Sync(PlatformFile file) { return FlushFileBuffers(HandleOf(file)) != 0; }

uint32_t LockTest(PlatformFile file, uint32_t offset, uint32_t length) {
    uint32_t look = LockShared(file, offset, length);
    if (look == PLATFORM_LOCK_TAKEN) Unlock(file, offset, length);
    return look;
}

const PlatformFileApi kFileApi = {Open,      Close,        Seek,     Read,       Write,
                                  Truncate,  Size,         Lock,     Unlock,     PathState,
                                  CreateFolder, OpenRead,  LockShared, ReadAt,   WriteAt,
                                  Sync,      LockTest};

// Shared blocks: one named mapping of the session per file identity (its
// volume and file index), held open while the DLL keeps it mapped. A named
// mapping ends with its last handle, so the blocks of a file that nobody
// writes any more are gone once its writers have let them go or ended:
// nothing is left to sweep.
const DWORD kSharedMapping = 4096;

void ReleaseSharedBlock(void* memory, void* mapping) {
    UnmapViewOfFile(memory);
    CloseHandle(static_cast<HANDLE>(mapping));
}

}  // namespace

const PlatformFileApi* PlatformDefaultFileApi(void) { return &kFileApi; }

void* PlatformFileSharedBlock(PlatformFile file, const char*) {
    BY_HANDLE_FILE_INFORMATION identity;
    if (!GetFileInformationByHandle(HandleOf(file), &identity)) return nullptr;
    SharedBlockKey key = {identity.dwVolumeSerialNumber,
                          static_cast<uint64_t>(identity.nFileIndexHigh) << 32 |
                              identity.nFileIndexLow};
    void* memory = HoldSharedBlock(key);
    if (memory != nullptr) return memory;
    char name[64];
    snprintf(name, sizeof name, "Local\\slotlog-%08lx-%016llx",
             static_cast<unsigned long>(key.volume), static_cast<unsigned long long>(key.index));
    HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSharedMapping, name);
    if (mapping == nullptr) return nullptr;
    memory = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kSharedMapping);
    if (memory == nullptr) {
        CloseHandle(mapping);
        return nullptr;
    }
    if (KeepSharedBlock(key, memory, mapping, ReleaseSharedBlock)) return memory;
    // Every block the DLL keeps is in use at this moment.
    ReleaseSharedBlock(memory, mapping);
    return nullptr;
}

void PlatformReleaseSharedBlock(void* block) { LetGoSharedBlock(block); }

void PlatformSweepSharedBlocks(void) {}

void CloseSharedBlocks(void) { ReleaseSharedBlocks(ReleaseSharedBlock); }

char PlatformPathSeparator(void) { return '\\'; }

int PlatformIsFolderSeparator(char c) { return c == '\\' || c == '/'; }

// As the C runtime splits a path: both slashes end the folder part.
uint32_t PlatformFolderPartLength(const char* path, uint32_t length) {
    uint32_t folder = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (PlatformIsFolderSeparator(path[i])) folder = i + 1;
    }
    return folder;
}

// A UNC path (\\server\share\...) starts at the separator that ends the
// share name: the server alone is never visited. Any other path starts at
// its first separator (for a path with a drive, the one after the colon).
uint32_t PlatformFolderWalkStart(const char* folder, uint32_t length) {
    uint32_t at = 0;
    if (length >= 2 && PlatformIsFolderSeparator(folder[0]) &&
        PlatformIsFolderSeparator(folder[1])) {
        at = 2;
        for (int name = 0; name < 2; ++name) {  // server, then share
            while (at < length && !PlatformIsFolderSeparator(folder[at])) ++at;
            if (at >= length) return length;
            if (name == 0) ++at;
        }
        return at;
    }
    while (at < length && !PlatformIsFolderSeparator(folder[at])) ++at;
    return at;
}
