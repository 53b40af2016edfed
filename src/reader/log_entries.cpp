#include "reader/log_entries.h"

#include <string.h>

namespace {

// The slot at the snapshot's next position, taken apart once however often
// it is looked at.
uint32_t PeekKind(LogEntryReader* reader, LogSlotView* view, uint32_t* kind) {
    if (!LogSnapshotPeek(reader->snapshot, view)) return 0;
    if (!reader->hasAhead || reader->aheadPosition != view->position) {
        reader->aheadKind = ParseLogLine(view->bytes, &reader->aheadFields);
        reader->aheadPosition = view->position;
        reader->hasAhead = 1;
    }
    *kind = reader->aheadKind;
    return 1;
}

void Rebase(const char** field, const char* from, const char* to) {
    if (*field != nullptr) *field = to + (*field - from);
}

// Takes the peeked slot into line `index` of the entry.
void Take(LogEntryReader* reader, const LogSlotView* view, uint32_t index) {
    memcpy(reader->lines + static_cast<size_t>(index) * SLOTLOG_SLOT_SIZE, view->bytes,
           SLOTLOG_SLOT_SIZE);
    reader->slots[index] = view->slot;
    LogSlotView taken;
    LogSnapshotNext(reader->snapshot, &taken);
    reader->hasAhead = 0;
}

}  // namespace

void LogEntryReaderInit(LogEntryReader* reader, LogSnapshot* snapshot, char* lines,
                        uint32_t* slots, uint32_t capacity) {
    memset(reader, 0, sizeof *reader);
    reader->snapshot = snapshot;
    reader->lines = lines;
    reader->slots = slots;
    reader->capacity = capacity;
}

uint32_t LogEntryNext(LogEntryReader* reader, LogEntry* entry) {
    LogSlotView view;
    uint32_t kind;
    for (;;) {
        if (!PeekKind(reader, &view, &kind)) return 0;
        if (kind != LOG_LINE_SEPARATOR) break;
        Take(reader, &view, 0);
    }
    memset(entry, 0, sizeof *entry);
    entry->kind = kind == LOG_LINE_FIRST          ? LOG_ENTRY_FIRST
                  : kind == LOG_LINE_CONTINUATION ? LOG_ENTRY_CONTINUED
                                                  : LOG_ENTRY_RAW;
    entry->fields = reader->aheadFields;
    Rebase(&entry->fields.stamp, view.bytes, reader->lines);
    Rebase(&entry->fields.process, view.bytes, reader->lines);
    Rebase(&entry->fields.module, view.bytes, reader->lines);
    Rebase(&entry->fields.source, view.bytes, reader->lines);
    Rebase(&entry->fields.text, view.bytes, reader->lines);
    entry->position = view.position;
    entry->lines = reader->lines;
    entry->slots = reader->slots;
    Take(reader, &view, 0);
    entry->lineCount = 1;
    if (entry->kind == LOG_ENTRY_RAW) return 1;

    // Continuation lines belong to the entry before them, unless slots
    // between were skipped.
    while (PeekKind(reader, &view, &kind) && kind == LOG_LINE_CONTINUATION && !view.afterGap) {
        if (entry->lineCount == reader->capacity) {
            entry->cut = 1;
            break;
        }
        Take(reader, &view, entry->lineCount);
        ++entry->lineCount;
    }
    return 1;
}
