// What replacing a whole file means on every system, on top of
// FileReplacement (durable_file_posix.cpp, durable_file_win32.cpp).
#include "system/durable_file.h"

#include <errno.h>
#include <string.h>

namespace {

// The folder part of a path, for the messages: "." for a bare name.
std::string FolderOf(const std::string& path) {
    size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos) return ".";
    return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

}  // namespace

bool ReplaceFileContents(const std::string& path, const std::string& contents,
                         std::string* error) {
    FileReplacement replacement;
    if (!replacement.Open(path, true, error)) {
        *error = FolderOf(path) + ": " + *error;
        return false;
    }
    if (fwrite(contents.data(), 1, contents.size(), replacement.File()) != contents.size()) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    if (!replacement.Commit(error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

bool CanReplaceFile(const std::string& path, std::string* error) {
    FileReplacement probe;  // removed again as it goes
    if (probe.Open(path, true, error)) return true;
    *error = FolderOf(path) + ": " + *error;
    return false;
}
