#include "input/stream_copy.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <vector>

#include "platform/platform.h"
#include "system/file_names.h"

namespace {

// A new file of this process in the temporary folder, opened for writing;
// nobody else's file is ever taken (O_EXCL).
FILE* CreateTemporary(std::string* path) {
    std::error_code failed;
    std::filesystem::path folder = std::filesystem::temp_directory_path(failed);
    if (failed) folder = ".";
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "slotlog-stdin-" + std::to_string(PlatformProcessId()) + "-" +
                           std::to_string(++serial) + ".log";
        *path = FileSystemName(folder / name);
        FILE* file = CreateNamedFile(*path);
        if (file != nullptr) return file;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

}  // namespace

StreamCopy::~StreamCopy() {
    if (!copy_.empty()) RemoveNamedFile(copy_);
}

bool StreamCopy::Make(const std::string& path, std::string* error) {
    const bool standardInput = path == "-";
    FILE* in = standardInput ? stdin : OpenNamedFile(path, "rb");
    if (in == nullptr) {
        *error = strerror(errno);
        return false;
    }
    std::string copy;
    FILE* out = CreateTemporary(&copy);
    if (out == nullptr) {
        *error = std::string("cannot make a temporary copy: ") + strerror(errno);
        if (!standardInput) fclose(in);
        return false;
    }
    copy_ = copy;
    std::vector<char> buffer(1 << 16);
    uint64_t total = 0;
    bool ok = true;
    for (;;) {
        size_t got = fread(buffer.data(), 1, buffer.size(), in);
        if (got == 0) {
            if (ferror(in)) {
                *error = strerror(errno);
                ok = false;
            }
            break;
        }
        total += got;
        if (total > kStreamCopyLimit) {
            *error = "more than " + std::to_string(kStreamCopyLimit / 1000000) +
                     " MB: save it to a file first";
            ok = false;
            break;
        }
        if (fwrite(buffer.data(), 1, got, out) != got) {
            *error = std::string("cannot write the temporary copy: ") + strerror(errno);
            ok = false;
            break;
        }
    }
    if (fclose(out) != 0 && ok) {
        *error = std::string("cannot write the temporary copy: ") + strerror(errno);
        ok = false;
    }
    if (!standardInput) fclose(in);
    return ok;
}
