// The command's file seam for the files it writes whole (the follower's
// state, the -o output of trace and report): replacing one so that a crash
// or a failure leaves either its old or its new contents, never a part, and
// reading one back without being led astray. durable_file_posix.cpp and
// durable_file_win32.cpp implement it.
//
// The new contents go to a temporary of a random name in the same folder,
// created exclusively (a name planted there beforehand, a link above all, is
// never opened), reach the disk, and then take the old file's place by a
// rename, which reaches the disk too. On POSIX systems the new file keeps
// the old one's permission bits; a new file gets 0666, or 0600 for a
// private one, less the umask.
#ifndef SLOTLOG_TOOLS_DURABLE_FILE_H
#define SLOTLOG_TOOLS_DURABLE_FILE_H

#include <stddef.h>
#include <stdio.h>

#include <string>

// One replacement under way: the temporary is written through File() and
// put in the file's place by Commit; one not committed is removed.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary beside `path`. False with the reason ("cannot
    // create a temporary file in FOLDER: ...").
    bool Open(const std::string& path, bool privateFile, std::string* error);
    FILE* File() const { return file_; }
    // Writes the temporary to the disk and renames it over the file. False
    // with the reason, the old file then kept and the temporary removed.
    bool Commit(std::string* error);

private:
    void Discard();

    std::string path_;
    std::string temporary_;
    FILE* file_ = nullptr;
};

// The whole of a private file (0600 when new) replaced at once. False with
// the reason when the file could not be replaced (the old one then stays as
// it was).
bool ReplaceFileContents(const std::string& path, const std::string& contents,
                         std::string* error);

// Whether a file can be replaced at `path`: a temporary is created in its
// folder and removed again. False with the reason.
bool CanReplaceFile(const std::string& path, std::string* error);

enum class SmallFileRead { Read, Missing, Failed };

// Reads a regular file of at most `largest` bytes. Failed with the reason
// for anything else: a link, a FIFO or device (never waited on), a folder,
// a file too large; with `ownOnly` (POSIX) also a file that another user
// owns or that others than its owner may write, as ssh refuses such keys.
SmallFileRead ReadSmallFile(const std::string& path, size_t largest, std::string* contents,
                            std::string* error, bool ownOnly = false);

#endif  // SLOTLOG_TOOLS_DURABLE_FILE_H
