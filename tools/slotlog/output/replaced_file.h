// An output file (-o) replaced only when the new one is whole: written
// under a temporary name in the same folder, then renamed over the old
// one, so a failed run leaves what was there.
#ifndef SLOTLOG_TOOLS_REPLACED_FILE_H
#define SLOTLOG_TOOLS_REPLACED_FILE_H

#include <stdio.h>

#include <string>

class ReplacedFile {
public:
    ReplacedFile() = default;
    ~ReplacedFile();  // a file not committed is removed
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // Makes the temporary file; false with a message.
    bool Open(const std::string& path, std::string* error);
    FILE* File() const { return file_; }
    // Closes the temporary file and puts it in the place of `path`; false
    // with a message, the old file then kept.
    bool Commit(std::string* error);

private:
    std::string path_;
    std::string temporary_;
    FILE* file_ = nullptr;
};

#endif  // SLOTLOG_TOOLS_REPLACED_FILE_H
