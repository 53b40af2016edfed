#include "support/long_paths.h"

#include "platform/platform.h"

std::string PathOfLength(const std::string& folder, size_t length, const std::string& ending) {
    const std::string separator(1, PlatformPathSeparator());
    const size_t step = 100;
    std::string path = folder;
    while (path.size() + 1 + step + 1 + ending.size() + 1 <= length) {
        path += separator + std::string(step, 'd');
        PlatformCreateFolder(path.c_str());  // made by an earlier call, perhaps
    }
    return path + separator + std::string(length - path.size() - 1 - ending.size(), 'n') + ending;
}

bool WriteFileAnyLength(const std::string& path, const std::string& content) {
    PlatformFile file = PLATFORM_NO_FILE;
    if (PlatformFileOpen(path.c_str(), PLATFORM_CREATE_NEW, &file) != PLATFORM_OPENED &&
        PlatformFileOpen(path.c_str(), PLATFORM_TRUNCATE_EXISTING, &file) != PLATFORM_OPENED) {
        return false;
    }
    bool written = content.empty() ||
                   PlatformFileWrite(file, content.data(), static_cast<uint32_t>(content.size()));
    PlatformFileClose(file);
    return written;
}
