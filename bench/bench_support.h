// What the benchmarks of written lines share: a writer module and the floor
// of a written line.
#ifndef SLOTLOG_BENCH_BENCH_SUPPORT_H
#define SLOTLOG_BENCH_BENCH_SUPPORT_H

#include <stdint.h>

#include <string>

#include "logfile/header_lock.h"
#include "logfile/log_format.h"

const uint32_t kTimeoutMs = 2000;  // the default of a module's settings

// Registers a module (a fresh name each call, also across processes) that
// writes into `log`: WrapAtMax on with `maxLines`, the default Timeout, no
// mirroring, switched on.
std::string RegisterWriter(const std::string& log, uint32_t maxLines);

// The calls of one line written alone, as the library wrote each line before
// its writes were synced after the lock: open, lock (waited for as the
// writer waits, or as `lock` does), read the header, size, write the line
// through at its slot (with the separator and the header while wrapped),
// unlock, close.
uint32_t FloorLine(const char* log, uint32_t ringLines, const char* line, const char* header,
                   uint32_t (*lock)(PlatformFile, uint32_t) = LockHeaderBlock);

struct FloorData {
    char line[SLOTLOG_LINE_CAPACITY];
    char header[SLOTLOG_HEADER_CAPACITY];
    FloorData();
};

#endif  // SLOTLOG_BENCH_BENCH_SUPPORT_H
