// Log files read from a stream: standard input ("-"), a pipe, a process
// substitution (<(...)). The reader takes snapshots of regular files, so a
// stream is copied whole into a scratch file first (gone however the
// command ends), and read from there.
#ifndef SLOTLOG_TOOLS_STREAM_COPY_H
#define SLOTLOG_TOOLS_STREAM_COPY_H

#include <stdint.h>

#include <string>

#include "system/scratch_file.h"

// The most of a stream that is copied: a ring of ten million lines.
const uint64_t kStreamCopyLimit = 2000000000ull;

class StreamCopy {
public:
    StreamCopy() = default;
    StreamCopy(const StreamCopy&) = delete;
    StreamCopy& operator=(const StreamCopy&) = delete;

    // Copies `path` ("-": standard input) to a scratch file. False with a
    // message when it cannot be read or made, or is larger than the limit.
    bool Make(const std::string& path, std::string* error);
    // Where the reader opens the copy.
    const std::string& Path() const { return copy_.Path(); }

private:
    ScratchFile copy_;
};

#endif  // SLOTLOG_TOOLS_STREAM_COPY_H
