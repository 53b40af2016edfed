#include "logfile/log_file.h"

#include "frame/registry.h"
#include "frame/report.h"
#include "frame/validation.h"
#include "logfile/log_format.h"
#include "slotlog.h"

namespace {

// Paths are checked with room for one character more when opening, and at
// the stored bound before creating.
const uint32_t kOpenMaximum = SLOTLOG_NAME_CAPACITY + 1;

uint32_t Fail(uint32_t code, const char* moduleName) {
    return ReportError(code, GetFile(moduleName), nullptr, 0);
}

// A file this process has just created gets its header under the header
// lock, and only while it is still empty: a writer that opened it in the
// meantime holds the lock or has already given it a header (an empty file
// found under the lock is a new file and gets its header there), and
// writing past its lock would fail where byte-range locks are mandatory.
uint32_t WriteNewFileHeader(const char* moduleName, PlatformFile file) {
    if (!PlatformFileLock(file, 0, SLOTLOG_HEADER_SIZE)) return 0;
    uint64_t size = 0;
    uint32_t code = 0;
    if (!PlatformFileSize(file, &size)) {
        code = Fail(LOGERR_READ_FAILED, moduleName);
    } else if (size == 0) {
        code = WriteLogHeader(moduleName, file, 0);
    }
    PlatformFileUnlock(file, 0, SLOTLOG_HEADER_SIZE);
    return code;
}

// `unsynced` is added to the mode of every open.
uint32_t OpenLogFileAs(const char* moduleName, uint32_t, uint32_t unsynced, PlatformFile* handle) {
    *handle = PLATFORM_NO_FILE;
    const char* path = GetFile(moduleName);
    if (!LogPathIsValid(path, kOpenMaximum)) return Fail(LOGERR_OPEN_FAILED, moduleName);

    PlatformFile file;
    uint32_t opened = PlatformFileOpen(path, PLATFORM_OPEN_EXISTING | unsynced, &file);
    if (opened == PLATFORM_OPENED) {
        *handle = file;
        return 0;
    }
    if (opened == PLATFORM_OPEN_NOT_A_FILE) return Fail(LOGERR_OPEN_FAILED, moduleName);
    CreateLogFolders(path, SLOTLOG_NAME_CAPACITY);  // a folder not made fails the create
    if (!LogPathIsValid(path, SLOTLOG_NAME_CAPACITY)) return Fail(LOGERR_OPEN_FAILED, moduleName);

    uint32_t created = PlatformFileOpen(path, PLATFORM_CREATE_NEW | unsynced, &file);
    if (created == PLATFORM_OPEN_EXISTS) {
        // Another writer created it since the first open: use theirs.
        if (PlatformFileOpen(path, PLATFORM_OPEN_EXISTING | unsynced, &file) != PLATFORM_OPENED) {
            return Fail(LOGERR_OPEN_FAILED, moduleName);
        }
        *handle = file;
        return 0;
    }
    if (created != PLATFORM_OPENED) return Fail(LOGERR_OPEN_FAILED, moduleName);

    uint32_t code = WriteNewFileHeader(moduleName, file);
    if (code != 0) {
        PlatformFileClose(file);
        return code;
    }
    *handle = file;
    return 0;
}

}  // namespace

uint32_t OpenLogFile(const char* moduleName, uint32_t maximum, PlatformFile* handle) {
    return OpenLogFileAs(moduleName, maximum, 0, handle);
}

uint32_t OpenLogFileUnsynced(const char* moduleName, uint32_t maximum, PlatformFile* handle) {
    return OpenLogFileAs(moduleName, maximum, PLATFORM_OPEN_UNSYNCED, handle);
}

uint32_t TruncateLogFile(const char* moduleName, PlatformFile* handle) {
    *handle = PLATFORM_NO_FILE;
    const char* path = GetFile(moduleName);
    if (!LogPathIsValid(path, kOpenMaximum)) return Fail(LOGERR_OPEN_FAILED, moduleName);

    PlatformFile file;
    if (PlatformFileOpen(path, PLATFORM_TRUNCATE_EXISTING, &file) != PLATFORM_OPENED) {
        if (!LogPathIsValid(path, SLOTLOG_NAME_CAPACITY) ||
            PlatformFileOpen(path, PLATFORM_CREATE_NEW, &file) != PLATFORM_OPENED) {
            return Fail(LOGERR_OPEN_FAILED, moduleName);
        }
    }
    uint32_t code = WriteLogHeader(moduleName, file, 0);
    if (code != 0) {
        PlatformFileClose(file);
        return code;
    }
    *handle = file;
    return 0;
}

uint32_t EmptyLogFile(const char* moduleName, PlatformFile handle) {
    if (!PlatformFileTruncate(handle)) return Fail(LOGERR_OPEN_FAILED, moduleName);
    return WriteLogHeader(moduleName, handle, 0);
}

uint32_t ReadOrStartHeader(const char* moduleName, PlatformFile handle, uint32_t* marker) {
    char header[SLOTLOG_HEADER_SIZE];
    uint32_t got = 0;
    if (!PlatformFileReadAt(handle, 0, header, sizeof header, &got)) {
        return Fail(LOGERR_READ_FAILED, moduleName);
    }
    if (ParseWrapMarker(header, got, marker)) return 0;
    *marker = 0;
    if (got == 0) return WriteLogHeader(moduleName, handle, 0);
    // Ours, torn or edited: its banner or its lines show it, or a header
    // block of NUL bytes, as a crash or a torn write leaves it, whatever
    // follows. Anything else may be somebody's document: left alone.
    if (!LooksLikeLogFile(header, got) && !IsZeroFilled(header, got)) {
        return Fail(LOGERR_OPEN_FAILED, moduleName);
    }
    Fail(LOGERR_DAMAGED_FILE, moduleName);  // reported; the file is started afresh
    uint32_t code = EmptyLogFile(moduleName, handle);
    if (code != 0) return code;
    return ReadWrapMarker(moduleName, handle, marker);
}

uint32_t WriteLogHeader(const char* moduleName, PlatformFile handle, uint32_t marker) {
    char header[SLOTLOG_HEADER_CAPACITY];
    BuildLogHeader(marker, header);
    if (!PlatformFileSeek(handle, 0)) return Fail(LOGERR_READ_FAILED, moduleName);
    if (!PlatformFileWrite(handle, header, SLOTLOG_HEADER_SIZE)) {
        return Fail(LOGERR_WRITE_FAILED, moduleName);
    }
    return 0;
}

uint32_t ReadWrapMarker(const char* moduleName, PlatformFile handle, uint32_t* marker) {
    char header[SLOTLOG_HEADER_SIZE];
    uint32_t got = 0;
    if (!PlatformFileSeek(handle, 0) || !PlatformFileRead(handle, header, sizeof header, &got)) {
        return Fail(LOGERR_READ_FAILED, moduleName);
    }
    if (!ParseWrapMarker(header, got, marker)) return Fail(LOGERR_DAMAGED_FILE, moduleName);
    return 0;
}

uint32_t CountLogLines(const char* moduleName, PlatformFile handle, uint32_t* count) {
    uint64_t size = 0;
    // 4294967295 is what a 32-bit size query cannot tell from a failure;
    // anything larger would wrap.
    if (!PlatformFileSize(handle, &size) || size >= 0xFFFFFFFFu) {
        return Fail(LOGERR_READ_FAILED, moduleName);
    }
    *count = static_cast<uint32_t>(LogSlotCount(size));
    return 0;
}

uint32_t SeekLogSlot(const char* moduleName, PlatformFile handle, uint32_t slot) {
    if (slot == 0 || slot > SLOTLOG_MAX_SLOTS ||
        !PlatformFileSeek(handle, static_cast<uint32_t>(LogSlotOffset(slot)))) {
        return Fail(LOGERR_READ_FAILED, moduleName);
    }
    return 0;
}
