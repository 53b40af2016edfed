#include "output/replaced_file.h"

#include <errno.h>
#include <string.h>

#include <filesystem>
#include <system_error>

#include "platform/platform.h"

ReplacedFile::~ReplacedFile() {
    if (file_ != nullptr) fclose(file_);
    if (!temporary_.empty()) remove(temporary_.c_str());
}

bool ReplacedFile::Open(const std::string& path, std::string* error) {
    path_ = path;
    std::filesystem::path target(path);
    // Beside the target, so that the rename stays within one file system.
    std::filesystem::path temporary = target.parent_path() /
        ("." + target.filename().string() + "." + std::to_string(PlatformProcessId()) + ".tmp");
    temporary_ = temporary.string();
    file_ = fopen(temporary_.c_str(), "wb");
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
    std::error_code failed;
    std::filesystem::rename(temporary_, path_, failed);
    if (failed) {
        *error = failed.message();
        return false;
    }
    temporary_.clear();
    return true;
}
