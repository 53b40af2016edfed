// The file table in use and the calls the core makes through it.
#include <atomic>

#include "platform/platform.h"

namespace {

std::atomic<const PlatformFileApi*> g_fileApi{nullptr};

const PlatformFileApi* Api() {
    const PlatformFileApi* api = g_fileApi.load(std::memory_order_acquire);
    return api != nullptr ? api : PlatformDefaultFileApi();
}

}  // namespace

void PlatformSetFileApi(const PlatformFileApi* api) {
    g_fileApi.store(api, std::memory_order_release);
}

uint32_t PlatformFileOpen(const char* path, uint32_t mode, PlatformFile* file) {
    *file = PLATFORM_NO_FILE;
    return Api()->open(path, mode, file);
}

void PlatformFileClose(PlatformFile file) {
    if (file != PLATFORM_NO_FILE) Api()->close(file);
}

int PlatformFileSeek(PlatformFile file, uint32_t offset) { return Api()->seek(file, offset); }

int PlatformFileRead(PlatformFile file, void* buffer, uint32_t count, uint32_t* done) {
    *done = 0;
    return Api()->read(file, buffer, count, done);
}

int PlatformFileWrite(PlatformFile file, const void* buffer, uint32_t count) {
    return Api()->write(file, buffer, count);
}

int PlatformFileTruncate(PlatformFile file) { return Api()->truncate(file); }

int PlatformFileSize(PlatformFile file, uint64_t* size) {
    *size = 0;
    return Api()->size(file, size);
}

int PlatformFileLock(PlatformFile file, uint32_t offset, uint32_t length) {
    return Api()->lock(file, offset, length);
}

int PlatformFileUnlock(PlatformFile file, uint32_t offset, uint32_t length) {
    return Api()->unlock(file, offset, length);
}

uint32_t PlatformPathState(const char* path) { return Api()->pathState(path); }

int PlatformCreateFolder(const char* path) { return Api()->createFolder(path); }

uint32_t PlatformFileOpenRead(const char* path, PlatformFile* file) {
    *file = PLATFORM_NO_FILE;
    return Api()->openRead(path, file);
}

uint32_t PlatformFileLockShared(PlatformFile file, uint32_t offset, uint32_t length) {
    return Api()->lockShared(file, offset, length);
}

int PlatformFileReadAt(PlatformFile file, uint64_t offset, void* buffer, uint32_t count,
                       uint32_t* done) {
    *done = 0;
    return Api()->readAt(file, offset, buffer, count, done);
}

uint32_t PlatformFileWriteAt(PlatformFile file, uint64_t offset, const void* buffer,
                             uint32_t count, uint32_t* done) {
    *done = 0;
    return Api()->writeAt(file, offset, buffer, count, done);
}

int PlatformFileSync(PlatformFile file) { return Api()->sync(file); }

uint32_t PlatformFileLockTest(PlatformFile file, uint32_t offset, uint32_t length) {
    return Api()->lockTest(file, offset, length);
}
