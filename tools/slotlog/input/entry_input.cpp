#include "input/entry_input.h"

#include <stdio.h>

EntryInput::EntryInput()
    : chunk_(kChunkBytes),
      lines_(static_cast<size_t>(kEntryLines) * SLOTLOG_SLOT_SIZE),
      slots_(kEntryLines) {}

EntryInput::~EntryInput() { Close(); }

uint32_t EntryInput::Open(const std::string& path) {
    Close();
    path_ = path;
    uint32_t result = LogSnapshotOpen(&snapshot_, path.c_str(), chunk_.data(), kChunkBytes);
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
    LogSnapshotSeek(&snapshot_, position);
    LogEntryReaderInit(&reader_, &snapshot_, lines_.data(), slots_.data(), kEntryLines);
}

void EntryInput::ReportShortfall() const {
    const char* name = path_.c_str();
    if (!snapshot_.look.headerValid) {
        fprintf(stderr, "slotlog: %s: the header is not valid; lines are shown in slot order\n",
                name);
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
    fprintf(stderr, "slotlog: cannot open %s: %s\n", path.c_str(), LogReadResultText(result));
}
