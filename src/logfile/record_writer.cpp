#include "logfile/record_writer.h"

#include "frame/registry.h"
#include "frame/report.h"
#include "logfile/header_lock.h"
#include "logfile/log_file.h"
#include "logfile/log_format.h"
#include "slotlog.h"

namespace {

// Where one line goes and what moves with it.
struct RingStep {
    uint32_t slot;
    uint32_t marker;  // after the line
    bool separator;   // the wrap separator line follows in the next slot
    bool rewriteHeader;
};

RingStep ChooseSlot(uint32_t marker, uint32_t count, uint32_t wrapAtMax, uint32_t maxLines) {
    RingStep step = {count + 1, 0, false, false};
    if (marker > 0) {
        step.slot = marker;
        step.rewriteHeader = true;
        if (marker != count) {
            step.marker = marker + 1;
            step.separator = true;
        }
        return step;
    }
    bool closes = (wrapAtMax != 0 && count == maxLines) || LogSlotOffset(count + 1) >= SLOTLOG_RING_LIMIT;
    if (!closes) return step;
    step.slot = 1;
    if (maxLines > 1) {
        step.marker = 2;
        step.separator = true;
        step.rewriteHeader = true;
    }
    return step;
}

uint32_t Release(PlatformFile file, uint32_t code) {
    PlatformFileUnlock(file, 0, SLOTLOG_HEADER_SIZE);
    PlatformFileClose(file);
    return code;
}

}  // namespace

uint32_t WriteRecord(const char* moduleName, uint32_t moduleMaximum, const char* sourceFile,
                     uint32_t sourceMaximum, uint32_t sourceLine, const char* text,
                     uint32_t textCapacity, uint32_t firstPiece) {
    char line[SLOTLOG_LINE_CAPACITY];
    if (firstPiece != 0) {
        BuildFirstLine(moduleName, moduleMaximum, sourceFile, sourceMaximum, sourceLine, text,
                       textCapacity, line);
    } else {
        BuildContinuationLine(text, textCapacity, line);
    }

    PlatformFile file;
    uint32_t code = OpenLogFile(moduleName, moduleMaximum, &file);
    if (code != 0) return code;
    if (!LockLogHeader(file, moduleName)) {
        PlatformFileClose(file);
        return ReportError(LOGERR_LOCK_TIMEOUT, GetFile(moduleName), nullptr, 0);
    }

    // A file without a valid header is started afresh without letting go of
    // the lock, so that no other writer can empty it again after a line has
    // gone in.
    uint32_t marker = 0;
    code = ReadOrStartHeader(moduleName, file, &marker);
    if (code != 0) return Release(file, code);
    uint32_t count = 0;
    code = CountLogLines(moduleName, file, &count);
    if (code != 0) return Release(file, code);

    RingStep step =
        ChooseSlot(marker, count, GetWrapAtMax(moduleName), GetMaxLines(moduleName));
    uint32_t length = SLOTLOG_SLOT_SIZE;
    if (step.separator) {
        // The separator's slot must be reachable too.
        if (step.slot >= SLOTLOG_MAX_SLOTS) {
            return Release(file, ReportError(LOGERR_READ_FAILED, GetFile(moduleName), nullptr, 0));
        }
        BuildSeparatorLine(line + SLOTLOG_SLOT_SIZE);
        length += SLOTLOG_SLOT_SIZE;
    }
    code = SeekLogSlot(moduleName, file, step.slot);
    if (code != 0) return Release(file, code);
    if (!PlatformFileWrite(file, line, length)) {
        Release(file, 0);
        return ReportError(LOGERR_WRITE_FAILED, GetFile(moduleName), nullptr, 0);
    }
    if (step.rewriteHeader) code = WriteLogHeader(moduleName, file, step.marker);
    Release(file, code);
    // Mirrored only once the file is let go: however long the viewer takes,
    // no other writer waits for it.
    if (GetUseOutputDebug(moduleName) != 0) PlatformDebugOutput(line);
    return code;
}
