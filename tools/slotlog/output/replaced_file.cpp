#include "output/replaced_file.h"

#include <errno.h>
#include <string.h>

#include <filesystem>
#include <system_error>

#include "platform/platform.h"
#include "system/file_names.h"

ReplacedFile::~ReplacedFile() {
    if (file_ != nullptr) fclose(file_);
    if (!temporary_.empty()) RemoveNamedFile(temporary_);
}

bool ReplacedFile::Open(const std::string& path, std::string* error) {
    path_ = path;
    std::filesystem::path target = FileSystemPath(path);
    // Beside the target, so that the rename stays within one file system.
    std::filesystem::path temporary =
        target.parent_path() / FileSystemPath("." + FileSystemName(target.filename()) + "." +
                                              std::to_string(PlatformProcessId()) + ".tmp");
    temporary_ = FileSystemName(temporary);
    file_ = OpenNamedFile(temporary_, "wb");
    if (file_ == nullptr) {
        *error = strerror(errno);
        temporary_.clear();
        return false;
    }
    return true;
}

bool ReplacedFile::Commit(std::string* error) {
    int closed = fclose(file_);
    file_ = nullptr;
    if (closed != 0) {
        *error = strerror(errno);
        return false;
    }
    if (!RenameNamedFile(temporary_, path_, error)) return false;
    temporary_.clear();
    return true;
}
