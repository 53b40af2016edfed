#include "support/process.h"

#include "platform/platform.h"

std::string HelperProgramPath(const std::string& name) {
    char own[1024];
    std::string path(own, PlatformExecutablePath(own, sizeof own));
    size_t folder = path.rfind(PlatformPathSeparator());
    size_t dot = path.rfind('.');
    std::string extension =
        dot != std::string::npos && (folder == std::string::npos || dot > folder)
            ? path.substr(dot)
            : "";
    return path.substr(0, folder == std::string::npos ? 0 : folder + 1) + name + extension;
}
