#include "file_api_fault.h"

namespace {

FileApiFault* g_fault = nullptr;

// Counts a call down; true when this one is to fail.
bool Fails(std::atomic<int>& countdown) {
    int left = countdown.load();
    while (left > 0) {
        if (countdown.compare_exchange_weak(left, left - 1)) return left == 1;
    }
    return false;
}

}  // namespace

struct FileApiFault::Table {
    static uint32_t Open(const char* path, uint32_t mode, PlatformFile* file) {
        if (g_fault->open) return g_fault->open(path, mode, file);
        return Default().open(path, mode, file);
    }
    static void Close(PlatformFile file) { Default().close(file); }
    static int Seek(PlatformFile file, uint32_t offset) {
        {
            std::lock_guard<std::mutex> guard(g_fault->mutex_);
            g_fault->seeks_.push_back(offset);
            g_fault->lastSeek_ = offset;
        }
        if (Fails(g_fault->failSeek)) return 0;
        if (offset >= (1u << 30)) return 1;  // kept for the write that follows
        return Default().seek(file, offset);
    }
    static int Read(PlatformFile file, void* buffer, uint32_t count, uint32_t* done) {
        if (Fails(g_fault->failRead)) return 0;
        return Default().read(file, buffer, count, done);
    }
    static int Write(PlatformFile file, const void* buffer, uint32_t count) {
        if (Fails(g_fault->failWrite)) return 0;
        if (g_fault->writeDelayMs.load() != 0) PlatformSleep(g_fault->writeDelayMs.load());
        {
            std::lock_guard<std::mutex> guard(g_fault->mutex_);
            if (g_fault->lastSeek_ >= (1u << 30)) {
                g_fault->writesBeyond_.push_back(g_fault->lastSeek_);
                g_fault->lastSeek_ = 0;
                return 1;
            }
        }
        return Default().write(file, buffer, count);
    }
    static int Truncate(PlatformFile file) {
        if (Fails(g_fault->failTruncate)) return 0;
        return Default().truncate(file);
    }
    static int Size(PlatformFile file, uint64_t* size) {
        if (Fails(g_fault->failSize)) return 0;
        uint64_t fake = g_fault->fakeSize.load();
        if (fake != 0) {
            *size = fake;
            return 1;
        }
        return Default().size(file, size);
    }
    static int Lock(PlatformFile file, uint32_t offset, uint32_t length) {
        ++g_fault->lockAttempts_;
        if (g_fault->lockAlwaysFails.load() || Fails(g_fault->failLock)) return 0;
        if (offset == 0 && g_fault->headerLocksFail.load()) return 0;
        return Default().lock(file, offset, length);
    }
    static int Unlock(PlatformFile file, uint32_t offset, uint32_t length) {
        return Default().unlock(file, offset, length);
    }
    static uint32_t PathState(const char* path) {
        {
            std::lock_guard<std::mutex> guard(g_fault->mutex_);
            g_fault->visited_.push_back(path);
        }
        if (g_fault->pathState) return g_fault->pathState(path);
        return Default().pathState(path);
    }
    static int CreateFolder(const char* path) {
        {
            std::lock_guard<std::mutex> guard(g_fault->mutex_);
            g_fault->created_.push_back(path);
        }
        if (g_fault->pathState) return 1;
        return Default().createFolder(path);
    }
    static uint32_t OpenRead(const char* path, PlatformFile* file) {
        return Default().openRead(path, file);
    }
    static uint32_t LockShared(PlatformFile file, uint32_t offset, uint32_t length) {
        if (g_fault->noSharedLocks.load()) return PLATFORM_LOCK_UNSUPPORTED;
        return Default().lockShared(file, offset, length);
    }
    // Positioned reads and writes count as a positioning and then a read or
    // write, as the seek and the call that follow it.
    static int ReadAt(PlatformFile file, uint64_t offset, void* buffer, uint32_t count,
                      uint32_t* done) {
        RecordSeek(offset);
        if (Fails(g_fault->failSeek) || Fails(g_fault->failRead)) return 0;
        return Default().readAt(file, offset, buffer, count, done);
    }
    static uint32_t WriteAt(PlatformFile file, uint64_t offset, const void* buffer,
                            uint32_t count, uint32_t* done) {
        RecordSeek(offset);
        if (Fails(g_fault->failSeek)) return PLATFORM_WRITE_NOT_POSITIONED;
        if (Fails(g_fault->failWrite)) return PLATFORM_WRITE_FAILED;
        if (g_fault->writeDelayMs.load() != 0) PlatformSleep(g_fault->writeDelayMs.load());
        if (offset >= (1u << 30)) {
            std::lock_guard<std::mutex> guard(g_fault->mutex_);
            g_fault->writesBeyond_.push_back(static_cast<uint32_t>(offset));
            *done = count;
            return PLATFORM_WRITE_DONE;
        }
        if (Fails(g_fault->cutWrite)) {
            uint32_t part = g_fault->cutWriteAfter.load();
            if (part > count) part = count;
            uint32_t result = Default().writeAt(file, offset, buffer, part, done);
            return result == PLATFORM_WRITE_DONE && part < count ? PLATFORM_WRITE_FAILED : result;
        }
        return Default().writeAt(file, offset, buffer, count, done);
    }
    static int Sync(PlatformFile file) {
        ++g_fault->syncs_;
        if (Fails(g_fault->failSync)) return 0;
        if (g_fault->sync) return g_fault->sync(file);
        return Default().sync(file);
    }
    static uint32_t LockTest(PlatformFile file, uint32_t offset, uint32_t length) {
        if (g_fault->noSharedLocks.load()) return PLATFORM_LOCK_UNSUPPORTED;
        return Default().lockTest(file, offset, length);
    }
    static void RecordSeek(uint64_t offset) {
        std::lock_guard<std::mutex> guard(g_fault->mutex_);
        g_fault->seeks_.push_back(static_cast<uint32_t>(offset));
    }
};

namespace {
const PlatformFileApi kFaultTable = {
    FileApiFault::Table::Open,     FileApiFault::Table::Close,  FileApiFault::Table::Seek,
    FileApiFault::Table::Read,     FileApiFault::Table::Write,  FileApiFault::Table::Truncate,
    FileApiFault::Table::Size,     FileApiFault::Table::Lock,   FileApiFault::Table::Unlock,
    FileApiFault::Table::PathState, FileApiFault::Table::CreateFolder,
    FileApiFault::Table::OpenRead, FileApiFault::Table::LockShared, FileApiFault::Table::ReadAt,
    FileApiFault::Table::WriteAt,  FileApiFault::Table::Sync,   FileApiFault::Table::LockTest};
}  // namespace

FileApiFault::FileApiFault() {
    g_fault = this;
    PlatformSetFileApi(&kFaultTable);
}

FileApiFault::~FileApiFault() {
    PlatformSetFileApi(nullptr);
    g_fault = nullptr;
}

std::vector<uint32_t> FileApiFault::Seeks() {
    std::lock_guard<std::mutex> guard(mutex_);
    return seeks_;
}

std::vector<uint32_t> FileApiFault::WritesBeyond() {
    std::lock_guard<std::mutex> guard(mutex_);
    return writesBeyond_;
}

std::vector<std::string> FileApiFault::Visited() {
    std::lock_guard<std::mutex> guard(mutex_);
    return visited_;
}

std::vector<std::string> FileApiFault::Created() {
    std::lock_guard<std::mutex> guard(mutex_);
    return created_;
}
