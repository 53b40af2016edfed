#include "input/entry_input.h"

#include <stdio.h>

#include "logfile/log_format.h"
#include "platform/platform.h"
#include "system/file_names.h"
#include "text/escape.h"

EntryInput::EntryInput()
    : chunk_(kChunkBytes),
      lines_(static_cast<size_t>(kEntryLines) * SLOTLOG_SLOT_SIZE),
      slots_(kEntryLines) {}

EntryInput::~EntryInput() { Close(); }

namespace {

// Whether the start of a file without a valid header is still a log file's.
bool LooksLikeLog(const std::string& path) {
    char start[SLOTLOG_HEADER_SIZE];
    // Opened as the snapshot opened it (on Windows sharing the deletion of
    // a copy of standard input, which goes when its handle closes).
    PlatformFile file;
    if (PlatformFileOpenRead(path.c_str(), &file) != PLATFORM_READ_OPENED) {
        return true;  // the snapshot has it open: let it tell
    }
    uint32_t got = 0;
    if (!PlatformFileRead(file, start, sizeof start, &got)) got = 0;
    PlatformFileClose(file);
    // The writers' rule: they start such a file afresh as a damaged log.
    return LooksLikeLogFile(start, static_cast<uint32_t>(got)) != 0 ||
           IsZeroFilled(start, static_cast<uint32_t>(got)) != 0;
}

}  // namespace

uint32_t OpenLogSnapshot(LogSnapshot* snapshot, const std::string& path, char* buffer,
                         uint32_t bufferBytes, StreamCopy* copy, bool logsOnly) {
    std::string opened = path;
    uint32_t result = LOG_READ_NOT_FILE;
    if (path != "-") result = LogSnapshotOpen(snapshot, path.c_str(), buffer, bufferBytes);
    // A stream is read from a copy; a folder or a device (NUL, /dev/null)
    // is no log file, as the follower finds too.
    if (result == LOG_READ_NOT_FILE && (path == "-" || NamesAStream(path))) {
        std::string error;
        if (!copy->Make(path, &error)) {
            fprintf(stderr, "slotlog: cannot read %s: %s\n", ShownText(path).c_str(),
                    error.c_str());
            return kOpenReported;
        }
        opened = copy->Path();
        result = LogSnapshotOpen(snapshot, opened.c_str(), buffer, bufferBytes);
    }
    if (result != LOG_READ_OK) return result;
    if (logsOnly && !snapshot->look.headerValid && snapshot->look.size > 0 && !LooksLikeLog(opened)) {
        LogSnapshotClose(snapshot);
        return kOpenNotALog;
    }
    return LOG_READ_OK;
}

uint32_t EntryInput::Open(const std::string& path) {
    Close();
    path_ = path;
    uint32_t result = OpenLogSnapshot(&snapshot_, path, chunk_.data(), kChunkBytes, &copy_, true);
    if (result != LOG_READ_OK) return result;
    open_ = true;
    Seek(0);
    return LOG_READ_OK;
}

void EntryInput::Close() {
    if (open_) LogSnapshotClose(&snapshot_);
    open_ = false;
}

void EntryInput::Seek(uint32_t position) {
    unparsed_ = 0;  // counted again from there
    LogSnapshotSeek(&snapshot_, position);
    LogEntryReaderInit(&reader_, &snapshot_, lines_.data(), slots_.data(), kEntryLines);
}

void EntryInput::ReportShortfall() const {
    const std::string shown = ShownText(path_);
    const char* name = shown.c_str();
    // What check would list, in one line.
    const LogLook& look = snapshot_.look;
    std::string problems;
    auto add = [&problems](const std::string& problem) {
        problems += (problems.empty() ? "" : ", ") + problem;
    };
    if (!look.headerValid) add("the header is not valid (lines are shown in slot order)");
    if (look.marker > look.count) add("the marker names a slot beyond the file");
    if (unparsed_ > 0) {
        add(std::to_string(unparsed_) + (unparsed_ == 1 ? " slot that is" : " slots that are") +
            " no log line");
    }
    if (look.size > SLOTLOG_HEADER_SIZE && (look.size - SLOTLOG_HEADER_SIZE) % SLOTLOG_SLOT_SIZE != 0) {
        add(std::to_string((look.size - SLOTLOG_HEADER_SIZE) % SLOTLOG_SLOT_SIZE) +
            " bytes after the last slot");
    }
    if (!problems.empty()) {
        fprintf(stderr, "slotlog: %s: damaged: %s; 'slotlog check %s' lists the problems\n", name,
                problems.c_str(), name);
    }
    if (snapshot_.failed) fprintf(stderr, "slotlog: %s: a read failed; the rest is missing\n", name);
    if (snapshot_.restarted) {
        fprintf(stderr, "slotlog: %s: the file was started afresh while it was read\n", name);
    }
    if (snapshot_.overwritten > 0) {
        fprintf(stderr, "slotlog: %s: %u lines were overwritten by writers before they were read\n",
                name, snapshot_.overwritten);
    }
}

FollowBuffers::FollowBuffers()
    : chunk(kChunkBytes),
      lines(static_cast<size_t>(kEntryLines) * SLOTLOG_SLOT_SIZE),
      slots(kEntryLines) {
    view = {chunk.data(), kChunkBytes, lines.data(), slots.data(), kEntryLines};
}

void ReportOpenFailure(const std::string& path, uint32_t result) {
    if (result == kOpenReported) return;
    if (result == kOpenNotALog) {
        fprintf(stderr, "slotlog: %s: not a slotlog log file\n", ShownText(path).c_str());
        return;
    }
    fprintf(stderr, "slotlog: cannot open %s: %s\n", ShownText(path).c_str(),
            LogReadResultText(result));
}
