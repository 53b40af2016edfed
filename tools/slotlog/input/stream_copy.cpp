#include "input/stream_copy.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "system/file_names.h"

bool StreamCopy::Make(const std::string& path, std::string* error) {
    const bool standardInput = path == "-";
    FILE* in = standardInput ? stdin : OpenNamedFile(path, "rb");
    if (in == nullptr) {
        *error = strerror(errno);
        return false;
    }
    if (!copy_.Create(error)) {
        if (!standardInput) fclose(in);
        return false;
    }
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
        if (!copy_.Write(buffer.data(), got, error)) {
            ok = false;
            break;
        }
    }
    if (!standardInput) fclose(in);
    return ok;
}
