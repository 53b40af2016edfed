// A file of the command's own in the temporary folder, for the copy of a
// stream that the reader then takes snapshots of, that goes away however
// the command ends (a signal, a closed pipe, a crash). On Linux it has no
// name from the start (O_TMPFILE, or unlinked as soon as it is open) and
// is reached through /proc/self/fd; on Windows it is deleted when its last
// handle closes; elsewhere it is removed when the ScratchFile goes.
// scratch_file_posix.cpp and scratch_file_win32.cpp implement it.
#ifndef SLOTLOG_TOOLS_SCRATCH_FILE_H
#define SLOTLOG_TOOLS_SCRATCH_FILE_H

#include <stddef.h>
#include <stdint.h>

#include <string>

class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // A new, empty file that nobody else can have made; false with the
    // reason.
    bool Create(std::string* error);
    bool Write(const char* data, size_t length, std::string* error);
    // The path that opens it while the ScratchFile lives.
    const std::string& Path() const { return path_; }

private:
    intptr_t handle_ = -1;
    std::string path_;
    std::string removeAtEnd_;  // where the file keeps a name until it goes
};

#endif  // SLOTLOG_TOOLS_SCRATCH_FILE_H
