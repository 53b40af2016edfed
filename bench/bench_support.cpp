#include "bench_support.h"

#include <atomic>

#include "frame/registry.h"
#include "logfile/header_lock.h"
#include "platform/platform.h"

std::string RegisterWriter(const std::string& log, uint32_t maxLines) {
    static int counter = 0;
    std::string name = "bench" + std::to_string(PlatformProcessId()) + "_" + std::to_string(++counter);
    const char* n = name.c_str();
    RegisterModule(n, 260);
    SetFile(n, log.c_str());
    SetEnable(n, 1);
    SetWrapAtMax(n, 1);
    SetMaxLines(n, maxLines);
    SetTimeout(n, kTimeoutMs);
    SetUseOutputDebug(n, 0);
    return name;
}

uint32_t FloorLine(const char* log, uint32_t ringLines, const char* line, const char* header,
                   uint32_t (*lock)(PlatformFile, uint32_t)) {
    PlatformFile file;
    if (PlatformFileOpen(log, PLATFORM_OPEN_EXISTING, &file) != PLATFORM_OPENED) return 1;
    if (!lock(file, kTimeoutMs)) {
        PlatformFileClose(file);
        return 1;
    }
    char buffer[SLOTLOG_HEADER_SIZE];
    uint32_t got = 0;
    uint64_t size = 0;
    PlatformFileReadAt(file, 0, buffer, sizeof buffer, &got);
    PlatformFileSize(file, &size);
    uint32_t count = static_cast<uint32_t>((size - SLOTLOG_HEADER_SIZE) / SLOTLOG_SLOT_SIZE);
    uint32_t done = 0;
    if (ringLines == 0) {
        PlatformFileWriteAt(file, SLOTLOG_HEADER_SIZE + uint64_t{count} * SLOTLOG_SLOT_SIZE, line,
                            SLOTLOG_SLOT_SIZE, &done);
    } else {
        static std::atomic<uint32_t> counter{0};
        uint32_t next = (counter.fetch_add(1) + 1) % (ringLines - 1);
        PlatformFileWriteAt(file, SLOTLOG_HEADER_SIZE + uint64_t{next} * SLOTLOG_SLOT_SIZE, line,
                            2 * SLOTLOG_SLOT_SIZE, &done);
        PlatformFileWriteAt(file, 0, header, SLOTLOG_HEADER_SIZE, &done);
    }
    PlatformFileUnlock(file, 0, SLOTLOG_HEADER_SIZE);
    PlatformFileClose(file);
    return 0;
}

FloorData::FloorData() {
    BuildContinuationLine("floor", 6, line);
    BuildSeparatorLine(line + SLOTLOG_SLOT_SIZE);
    BuildLogHeader(2, header);
}
