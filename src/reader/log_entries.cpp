#include "reader/log_entries.h"

#include <string.h>

namespace {

// The next slot, from the run at hand or the snapshot's next one.
uint32_t Ahead(LogEntryReader* reader, LogSlotView* view) {
    if (!reader->hasRun || reader->inRun == reader->run.count) {
        if (reader->hasRun) LogSnapshotTake(reader->snapshot, reader->run.count);
        reader->hasRun = LogSnapshotRun(reader->snapshot, &reader->run);
        reader->inRun = 0;
        reader->hasAhead = 0;
        if (!reader->hasRun) return 0;
    }
    uint32_t at = reader->inRun;
    view->bytes = reader->run.bytes + static_cast<size_t>(at) * SLOTLOG_SLOT_SIZE;
    view->slot = reader->run.slot + at;
    view->position = reader->run.position + at;
    view->afterGap = at == 0 ? reader->run.afterGap : 0;
    return 1;
}

// The next slot, taken apart once however often it is looked at.
uint32_t PeekKind(LogEntryReader* reader, LogSlotView* view, uint32_t* kind) {
    if (!Ahead(reader, view)) return 0;
    if (!reader->hasAhead) {
        reader->aheadKind = ParseLogLine(view->bytes, &reader->aheadFields);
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
    ++reader->inRun;
    reader->hasAhead = 0;
}

}  // namespace

uint32_t LogEntryReaderAtEnd(LogEntryReader* reader) {
    // Without reading on: the entry just given may stand in the buffer.
    if (reader->hasRun && reader->inRun < reader->run.count) return 0;
    uint32_t read = reader->hasRun ? reader->run.position + reader->run.count : reader->snapshot->next;
    return read >= LogSnapshotLength(reader->snapshot);
}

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
    entry->kind = kind == LOG_LINE_FIRST          ? LOG_ENTRY_FIRST
                  : kind == LOG_LINE_CONTINUATION ? LOG_ENTRY_CONTINUED
                                                  : LOG_ENTRY_RAW;
    entry->fields = reader->aheadFields;
    entry->position = view.position;
    entry->lineCount = 1;
    entry->cut = 0;
    reader->slots[0] = view.slot;
    entry->slots = reader->slots;

    // Most entries are one line that the slot after it, in the same run,
    // does not continue: it is handed out where it stands, uncopied.
    bool single = entry->kind == LOG_ENTRY_RAW;
    if (!single && reader->inRun + 1 < reader->run.count) {
        LogLineFields following;
        uint32_t followingKind = ParseLogLine(view.bytes + SLOTLOG_SLOT_SIZE, &following);
        if (followingKind != LOG_LINE_CONTINUATION) {
            single = true;
            ++reader->inRun;
            reader->aheadKind = followingKind;
            reader->aheadFields = following;
            reader->hasAhead = 1;
        }
    }
    if (single) {
        if (entry->kind == LOG_ENTRY_RAW) {
            ++reader->inRun;
            reader->hasAhead = 0;
        }
        entry->lines = view.bytes;
        return 1;
    }

    Rebase(&entry->fields.stamp, view.bytes, reader->lines);
    Rebase(&entry->fields.process, view.bytes, reader->lines);
    Rebase(&entry->fields.module, view.bytes, reader->lines);
    Rebase(&entry->fields.source, view.bytes, reader->lines);
    Rebase(&entry->fields.text, view.bytes, reader->lines);
    entry->lines = reader->lines;
    Take(reader, &view, 0);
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
