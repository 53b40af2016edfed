#include <string.h>

#include "frame/counted_string.h"
#include "frame/registry.h"
#include "logfile/log_file.h"
#include "platform/platform.h"

uint32_t CreateLogFolders(const char* path, uint32_t maximum) {
    if (path == nullptr) return 1;
    uint32_t length = CountedLength(path, maximum);
    if (length < 2 || path[0] == '.') return 1;

    uint32_t folderLength = PlatformFolderPartLength(path, length);
    if (folderLength == 0) return 1;
    // Every folder of a valid log path fits; a longer one is not walked.
    if (folderLength >= SLOTLOG_NAME_CAPACITY) return 0;

    char folder[SLOTLOG_NAME_CAPACITY + 1];
    memcpy(folder, path, folderLength);
    if (!PlatformIsFolderSeparator(folder[folderLength - 1])) {
        folder[folderLength++] = PlatformPathSeparator();
    }
    folder[folderLength] = '\0';

    for (uint32_t at = PlatformFolderWalkStart(folder, folderLength); at < folderLength; ++at) {
        // A path from the root has no name before its first separator.
        if (!PlatformIsFolderSeparator(folder[at]) || at == 0) continue;
        const char separator = folder[at];
        folder[at] = '\0';
        uint32_t state = PlatformPathState(folder);
        // A folder that another process makes at the same moment counts as
        // made.
        bool ok = state == PLATFORM_PATH_EXISTS ||
                  (state == PLATFORM_PATH_MISSING &&
                   (PlatformCreateFolder(folder) ||
                    PlatformPathState(folder) == PLATFORM_PATH_EXISTS));
        folder[at] = separator;
        if (!ok) return 0;
    }
    return 1;
}
