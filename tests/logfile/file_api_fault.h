// Puts a wrapping file table in place for the life of the object: chosen
// operations fail, the size query can report a size of its own, and what
// the core asks of the file system is recorded (a positioned read or write
// as a positioning and then the read or write). Writes positioned beyond
// 1 GiB are recorded and not made, so 4 GiB boundaries need no disk space.
#ifndef SLOTLOG_TESTS_LOGFILE_FILE_API_FAULT_H
#define SLOTLOG_TESTS_LOGFILE_FILE_API_FAULT_H

#include <stdint.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

class FileApiFault {
public:
    FileApiFault();
    ~FileApiFault();
    FileApiFault(const FileApiFault&) = delete;
    FileApiFault& operator=(const FileApiFault&) = delete;

    // The n-th call from now (1 = the next one) of an operation fails;
    // 0 leaves it alone.
    std::atomic<int> failWrite{0}, failSeek{0}, failRead{0}, failSize{0}, failTruncate{0},
        failLock{0}, failSync{0};
    // The n-th positioned write from now goes out only `cutWriteAfter`
    // bytes and then fails, as on a full disk.
    std::atomic<int> cutWrite{0};
    std::atomic<uint32_t> cutWriteAfter{0};
    std::atomic<bool> lockAlwaysFails{false};
    // Locks from byte 0 (the header block's) fail; others are taken.
    std::atomic<bool> headerLocksFail{false};
    // Shared locks answer as on a file system that keeps no locks.
    std::atomic<bool> noSharedLocks{false};
    // Every write takes this long more: a slow disk.
    std::atomic<uint32_t> writeDelayMs{0};
    // Reported by the size query instead of the real size when not 0.
    std::atomic<uint64_t> fakeSize{0};
    // Runs in place of the real open when set; Default() gives the real one.
    std::function<uint32_t(const char*, uint32_t, PlatformFile*)> open;
    // Runs in place of the real sync when set (after failSync).
    std::function<int(PlatformFile)> sync;

    int LockAttempts() const { return lockAttempts_.load(); }
    int Syncs() const { return syncs_.load(); }
    std::vector<uint32_t> Seeks();
    std::vector<uint32_t> WritesBeyond();  // offsets of writes not made
    std::vector<std::string> Visited();    // paths whose state was asked
    std::vector<std::string> Created();    // folders made

    // Answers for paths instead of the file system when set.
    std::function<uint32_t(const std::string&)> pathState;

    static const PlatformFileApi& Default() { return *PlatformDefaultFileApi(); }

    struct Table;

private:
    std::atomic<int> lockAttempts_{0};
    std::atomic<int> syncs_{0};
    std::mutex mutex_;
    std::vector<uint32_t> seeks_;
    std::vector<uint32_t> writesBeyond_;
    std::vector<std::string> visited_;
    std::vector<std::string> created_;
    uint32_t lastSeek_ = 0;
};

#endif  // SLOTLOG_TESTS_LOGFILE_FILE_API_FAULT_H
