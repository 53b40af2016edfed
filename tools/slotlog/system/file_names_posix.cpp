#include "system/file_names.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

FILE* OpenNamedFile(const std::string& name, const char* mode) { return fopen(name.c_str(), mode); }

FILE* CreateNamedFile(const std::string& name) {
    int fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) close(fd);
    return file;
}

bool RemoveNamedFile(const std::string& name) { return unlink(name.c_str()) == 0; }

bool RenameNamedFile(const std::string& from, const std::string& to, std::string* error) {
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    *error = strerror(errno);
    return false;
}

bool NamesAFolder(const std::string& name) {
    struct stat status;
    return stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool NamesAStream(const std::string& name) {
    struct stat status;
    return stat(name.c_str(), &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

std::filesystem::path FileSystemPath(const std::string& name) { return std::filesystem::path(name); }

std::string FileSystemName(const std::filesystem::path& path) { return path.string(); }
