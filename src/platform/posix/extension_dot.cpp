// Where a module's INI name cuts its file's path.
#include <string.h>

#include "platform/platform.h"
#include "platform/posix/library_name.h"

// A library's INI name drops ".so" and its version ("liblua5.4.so.0" reads
// liblua5.4.INI); an executable's keeps the whole file name, since its name
// rarely has an extension and often holds a "." ("lua5.4" reads
// lua5.4.INI). Folders are never searched: they often hold a "." too.
uint32_t PlatformExtensionDot(const char* path, uint32_t length) {
    if (path == nullptr) return 0;
    char executable[4096];
    uint32_t executableLength = PlatformExecutablePath(executable, sizeof executable);
    if (executableLength == length && memcmp(path, executable, length) == 0) return length;
    uint32_t base = length;
    while (base > 0 && path[base - 1] != '/') --base;
    return base + static_cast<uint32_t>(LibrarySuffixStart(path + base, length - base));
}
