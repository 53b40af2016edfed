// Replacing and reading whole files on POSIX systems: a temporary of a
// random name created with O_EXCL, written, fsync, rename, fsync the
// folder; reads that neither follow a link nor wait on a FIFO.
#include "system/durable_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

const int kNameAttempts = 16;

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// "FOLDER/.NAME.a81f3c0b92de", its last part drawn from the system's
// random source, so that nobody can tell it in advance.
std::string TemporaryName(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    unsigned char random[6];
    if (getentropy(random, sizeof random) != 0) {
        // No random source: the time and the process tell it apart, and
        // O_EXCL still never opens what someone else made.
        uint64_t mix = static_cast<uint64_t>(getpid()) << 32 ^ static_cast<uint64_t>(clock());
        memcpy(random, &mix, sizeof random);
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string suffix;
    for (unsigned char byte : random) {
        suffix += kDigits[byte >> 4];
        suffix += kDigits[byte & 15];
    }
    return folder + "." + name + "." + suffix;
}

// The rename itself reaches the disk only with its folder.
bool SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot
    close(fd);
    return ok;
}

}  // namespace

FileReplacement::~FileReplacement() { Discard(); }

void FileReplacement::Discard() {
    if (file_ != nullptr) fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

bool FileReplacement::Open(const std::string& path, bool privateFile, std::string* error) {
    Discard();
    path_ = path;
    // The old file's permission bits; a link or anything else at the path
    // is replaced by the new file, which then has the usual ones.
    struct stat old;
    const bool keepMode = lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t usual = privateFile ? 0600 : 0666;  // less the umask
    int fd = -1;
    int code = 0;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        temporary_ = TemporaryName(path);
        // O_EXCL: a file or a link of that name, even a dangling one, is
        // never opened; another name is drawn.
        fd = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  usual);
        code = errno;
        if (fd < 0 && code != EEXIST) break;
    }
    if (fd < 0) {
        temporary_.clear();
        *error = std::string("cannot create a temporary file: ") + strerror(code);
        return false;
    }
    if (keepMode) fchmod(fd, old.st_mode & 0777);
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        *error = std::string("cannot create a temporary file: ") + strerror(errno);
        close(fd);
        Discard();
        return false;
    }
    return true;
}

bool FileReplacement::Commit(std::string* error) {
    bool ok = fflush(file_) == 0 && fsync(fileno(file_)) == 0;
    int code = errno;
    ok = fclose(file_) == 0 && ok;
    if (!ok && code == 0) code = errno;
    file_ = nullptr;
    if (ok && rename(temporary_.c_str(), path_.c_str()) == 0) {
        temporary_.clear();
        if (SyncFolder(FolderOf(path_))) return true;
        *error = std::string(strerror(errno)) + " (making the rename durable in its folder)";
        return false;
    }
    if (ok) code = errno;
    *error = strerror(code);
    Discard();
    return false;
}

SmallFileRead ReadSmallFile(const std::string& path, size_t largest, std::string* contents,
                            std::string* error, bool ownOnly) {
    // O_NONBLOCK: opening a FIFO would wait for a writer for good.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return SmallFileRead::Missing;
        *error = errno == ELOOP ? "cannot read " + path + ": it is a symbolic link"
                                : "cannot read " + path + ": " + strerror(errno);
        return SmallFileRead::Failed;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        *error = "cannot read " + path + ": " + strerror(errno);
        close(fd);
        return SmallFileRead::Failed;
    }
    if (!S_ISREG(status.st_mode)) {
        *error = "cannot read " + path + ": it is not a regular file";
        close(fd);
        return SmallFileRead::Failed;
    }
    // What another user can write may lead the command wherever they want.
    if (ownOnly && status.st_uid != geteuid()) {
        *error = "will not use " + path + ": it belongs to another user (uid " +
                 std::to_string(status.st_uid) + "), not to the one running this (uid " +
                 std::to_string(geteuid()) + ")";
        close(fd);
        return SmallFileRead::Failed;
    }
    if (ownOnly && (status.st_mode & 022) != 0) {
        char mode[8];
        snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        *error = "will not use " + path + ": others than its owner may write it (mode " + mode +
                 "); chmod go-w it";
        close(fd);
        return SmallFileRead::Failed;
    }
    contents->clear();
    char buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = "cannot read " + path + ": " + strerror(errno);
            close(fd);
            return SmallFileRead::Failed;
        }
        if (got == 0) break;
        contents->append(buffer, static_cast<size_t>(got));
        if (contents->size() > largest) {
            *error = "cannot read " + path + ": it is larger than " + std::to_string(largest) +
                     " bytes";
            close(fd);
            return SmallFileRead::Failed;
        }
    }
    close(fd);
    return SmallFileRead::Read;
}
