#include "init/ini_path.h"

#include <string.h>

#include <atomic>

#include "frame/counted_string.h"
#include "frame/registry.h"
#include "frame/report.h"
#include "platform/platform.h"
#include "slotlog.h"

namespace {

std::atomic<SystemFolderFunction> g_systemFolder{nullptr};

uint32_t SystemFolder(char* buffer, uint32_t capacity) {
    SystemFolderFunction folder = g_systemFolder.load(std::memory_order_relaxed);
    return folder != nullptr ? folder(buffer, capacity) : PlatformSystemFolder(buffer, capacity);
}

// Characters of a counted string, at most `maximum`, and never more than a
// text buffer holds: anything that long is far too long for a path anyway.
int PathArgumentLength(const char* text, uint32_t maximum) {
    return static_cast<int>(
        CountedLength(text, maximum < SLOTLOG_TEXT_CAPACITY ? maximum : SLOTLOG_TEXT_CAPACITY));
}

// Takes a built path (`formatted`: FormatBounded's result, -1 when it was
// cut) when it fits `capacity`; reports it, as far as it was built,
// otherwise.
uint32_t TakePath(const char* built, int formatted, char* path, uint32_t capacity,
                  uint32_t code) {
    size_t length = strlen(built);
    if (formatted < 0 || length >= capacity) return ReportError(code, built, nullptr, 0);
    memcpy(path, built, length + 1);
    return 0;
}

}  // namespace

void SetSystemFolderFunction(SystemFolderFunction folder) {
    g_systemFolder.store(folder, std::memory_order_relaxed);
}

uint32_t ResolveIniPath(const char* moduleName, const char* iniFile, uint32_t iniMaximum,
                        char* iniPath, IniLocation* location) {
    const char separator = PlatformPathSeparator();
    char built[SLOTLOG_TEXT_CAPACITY];
    if (iniFile == nullptr) {
        *location = INI_BESIDE_MODULE;
        char modulePath[SLOTLOG_TEXT_CAPACITY];
        uint32_t length = PlatformModuleFilePath(moduleName, modulePath, sizeof modulePath);
        if (length == 0) return ReportError(LOGERR_INVALID_MODULE_NAME, moduleName, nullptr, 0);
        // A cut path could hold a "." that is not the real one: refuse it.
        if (length >= sizeof modulePath) {
            return ReportError(LOGERR_INVALID_INI_FILE, modulePath, nullptr, 0);
        }
        uint32_t dot = PlatformExtensionDot(modulePath, length);
        int formatted = FormatBounded(built, sizeof built, sizeof built, "%.*s%s",
                                      static_cast<int>(dot), modulePath, ".INI");
        return TakePath(built, formatted, iniPath, SLOTLOG_INI_PATH_CAPACITY,
                        LOGERR_INVALID_INI_FILE);
    }

    int length = PathArgumentLength(iniFile, iniMaximum);
    if (memchr(iniFile, separator, static_cast<size_t>(length)) != nullptr) {
        *location = INI_AS_GIVEN;
        int formatted = FormatBounded(built, sizeof built, sizeof built, "%.*s", length, iniFile);
        // An argument of the whole buffer's length may go on beyond it.
        if (length >= static_cast<int>(SLOTLOG_TEXT_CAPACITY)) formatted = -1;
        return TakePath(built, formatted, iniPath, SLOTLOG_INI_PATH_CAPACITY,
                        LOGERR_INVALID_INI_FILE);
    }

    *location = INI_IN_SYSTEM_FOLDER;
    char folder[SLOTLOG_TEXT_CAPACITY];
    uint32_t folderLength = SystemFolder(folder, sizeof folder);
    if (folderLength == 0 || folderLength >= sizeof folder) {
        // Without the folder the file cannot be found: name it as given.
        FormatBounded(built, sizeof built, sizeof built, "%.*s", length, iniFile);
        return ReportError(LOGERR_INVALID_INI_FILE, built, nullptr, 0);
    }
    int formatted = FormatBounded(built, sizeof built, sizeof built, "%s%c%.*s", folder,
                                  separator, length, iniFile);
    if (length >= static_cast<int>(SLOTLOG_TEXT_CAPACITY)) formatted = -1;
    return TakePath(built, formatted, iniPath, SLOTLOG_INI_PATH_CAPACITY,
                    LOGERR_INVALID_INI_FILE);
}

uint32_t ResolveLogPath(const char* value, const char* iniPath, IniLocation location,
                        char* logPath) {
    char built[SLOTLOG_TEXT_CAPACITY];
    BuildLogPath(value, iniPath, location, built);
    return TakePath(built, 0, logPath, SLOTLOG_NAME_CAPACITY, LOGERR_OPEN_FAILED);
}

void BuildLogPath(const char* value, const char* iniPath, IniLocation location, char* built) {
    const char separator = PlatformPathSeparator();
    const char* iniFolderEnd = strrchr(iniPath, separator);
    if (location == INI_BESIDE_MODULE && value[0] == '.' && iniFolderEnd != nullptr) {
        // ".\logs\x.log" and "..\x.log" keep their part from the first
        // separator on; ".x.log" loses only its dot.
        const char* firstSeparator = strchr(value, separator);
        const char* tail = firstSeparator != nullptr ? firstSeparator : value + 1;
        FormatBounded(built, SLOTLOG_TEXT_CAPACITY, SLOTLOG_TEXT_CAPACITY, "%.*s%s",
                      static_cast<int>(iniFolderEnd - iniPath), iniPath, tail);
    } else {
        FormatBounded(built, SLOTLOG_TEXT_CAPACITY, SLOTLOG_TEXT_CAPACITY, "%s", value);
    }
}
