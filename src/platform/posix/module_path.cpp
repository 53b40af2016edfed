// Finds a loaded module by its file's base name among the executable and
// every shared object of the process.
#include <link.h>
#include <string.h>

#include "platform/platform.h"
#include "platform/posix/library_name.h"

namespace {

struct ModuleSearch {
    const char* name;
    char* buffer;
    uint32_t capacity;
    uint32_t result;
};

// The executable answers to its file's name alone. A library answers also to
// that name without its version, or without ".so" and its version, as
// Windows adds ".dll" to a name without extension: "liblua5.4.so.0" is found
// as "liblua5.4.so.0", "liblua5.4.so" and "liblua5.4".
bool BaseNameMatches(const char* path, const char* name, bool executable) {
    const char* slash = strrchr(path, '/');
    const char* base = slash != nullptr ? slash + 1 : path;
    if (strcmp(base, name) == 0) return true;
    if (executable) return false;
    size_t baseLength = strlen(base);
    size_t stem = LibrarySuffixStart(base, baseLength);
    size_t length = strlen(name);
    if (stem == baseLength || (length != stem && length != stem + 3)) return false;
    return strncmp(base, name, length) == 0;  // the stem, or the stem and ".so"
}

int VisitObject(struct dl_phdr_info* info, size_t, void* data) {
    ModuleSearch* search = static_cast<ModuleSearch*>(data);
    const char* path = info->dlpi_name;
    char executable[4096];
    // The loader names every object but the executable itself.
    bool isExecutable = path == nullptr || path[0] == '\0';
    if (isExecutable) {
        if (PlatformExecutablePath(executable, sizeof executable) == 0) return 0;
        path = executable;
    }
    if (!BaseNameMatches(path, search->name, isExecutable)) return 0;
    size_t length = strlen(path);
    if (length >= search->capacity) {
        memcpy(search->buffer, path, search->capacity - 1);
        search->buffer[search->capacity - 1] = '\0';
        search->result = search->capacity;
    } else {
        memcpy(search->buffer, path, length + 1);
        search->result = static_cast<uint32_t>(length);
    }
    return 1;  // the first match ends the walk
}

}  // namespace

uint32_t PlatformModuleFilePath(const char* moduleName, char* buffer, uint32_t capacity) {
    if (moduleName == nullptr || buffer == nullptr || capacity == 0) return 0;
    buffer[0] = '\0';
    ModuleSearch search = {moduleName, buffer, capacity, 0};
    dl_iterate_phdr(VisitObject, &search);
    return search.result;
}
