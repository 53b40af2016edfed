#include "logfile/record_writer.h"

#include <string.h>

#include "frame/registry.h"
#include "frame/report.h"
#include "logfile/header_lock.h"
#include "logfile/log_file.h"
#include "logfile/log_format.h"
#include "logfile/shared_sync.h"
#include "logfile/write_queue.h"
#include "slotlog.h"

// Threads of one process that write into the same file at the same time
// queue their entries (write_queue.h); the one that holds the header lock
// writes its own entry and the entries queued behind it as one batch. All
// lines of an entry go in one after the other under that one hold, so no
// other writer's line comes between them. The ring moves as the same lines
// written one by one would move it: each line's step is chosen from the
// marker and line count its predecessors left, with its own module's
// settings.
//
// The writes go to the system's cache, in the order that keeps the file
// sound wherever a writer is killed: appended lines stand in order at the
// end of the file whatever happens next, so one write takes as many of them
// as the buffer holds; a line that moves the ring goes out with the
// separator behind it, and only then the header that names the separator's
// slot, so that the header never points at a slot before its separator is
// there. Once the lock is let go, one sync puts the batch on the disk
// (shared_sync.h): no other writer waits for it.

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

// A slot, or the separator's slot behind it, that no file can reach.
bool Unreachable(const RingStep& step) {
    return step.slot == 0 || step.slot > SLOTLOG_MAX_SLOTS ||
           (step.separator && step.slot >= SLOTLOG_MAX_SLOTS);
}

// The line count once the step's slots are written.
uint32_t CountAfter(const RingStep& step, uint32_t count) {
    uint32_t reached = step.slot + (step.separator ? 1 : 0);
    return reached > count ? reached : count;
}

void Fail(QueuedEntry* entry, uint32_t code) {
    entry->result = code;
    entry->reportResult = 1;
}

// Line `index` of the entry, 200 characters, at `destination`.
void BuildLine(const QueuedEntry* entry, uint32_t index, char* destination) {
    if (index == 0) {
        memcpy(destination, entry->line, SLOTLOG_SLOT_SIZE);
        return;
    }
    char text[SLOTLOG_TEXT_CAPACITY];
    entry->more->text(entry->more->context, index, text, sizeof text);
    char line[SLOTLOG_LINE_CAPACITY];
    BuildContinuationLine(text, sizeof text, line);
    memcpy(destination, line, SLOTLOG_SLOT_SIZE);
}

// How far from the marker a separator is looked for when the marker's slot
// holds none, each way.
const uint32_t kSeparatorSearchSlots = 4096;

// The only separator among slots `from` to `to`, or 0 when there is none or
// more than one (or a read fails).
uint32_t OnlySeparatorIn(PlatformFile file, uint32_t from, uint32_t to) {
    char slots[SLOTLOG_BATCH_ENTRIES * SLOTLOG_SLOT_SIZE];
    uint32_t found = 0;
    for (uint32_t first = from; first <= to; first += SLOTLOG_BATCH_ENTRIES) {
        uint32_t count = to - first + 1 < SLOTLOG_BATCH_ENTRIES ? to - first + 1 : SLOTLOG_BATCH_ENTRIES;
        uint32_t got = 0;
        if (!PlatformFileReadAt(file, LogSlotOffset(first), slots, count * SLOTLOG_SLOT_SIZE, &got)) {
            return 0;
        }
        for (uint32_t i = 0; i * SLOTLOG_SLOT_SIZE + SLOTLOG_SLOT_SIZE <= got; ++i) {
            if (!LogIsSeparatorLine(slots + i * SLOTLOG_SLOT_SIZE)) continue;
            if (found != 0) return 0;
            found = first + i;
        }
    }
    return found;
}

// A wrapped ring whose marker names a slot of the file without the
// separator is what a power loss leaves (the system put the header on the
// disk and not the slots, or the slots and not the header), or a writer
// killed between a line and its header: the only separator near the marker
// is where the ring goes on, and the header says so again. Anything else,
// a marker beyond the file's slots included, is left as it is.
uint32_t MarkerAtTheSeparator(const char* moduleName, PlatformFile file, uint32_t marker,
                              uint32_t count) {
    if (marker == 0 || marker > count) return marker;
    char slot[SLOTLOG_SLOT_SIZE];
    uint32_t got = 0;
    if (!PlatformFileReadAt(file, LogSlotOffset(marker), slot, sizeof slot, &got) ||
        got != sizeof slot || LogIsSeparatorLine(slot)) {
        return marker;
    }
    uint32_t from = marker > kSeparatorSearchSlots ? marker - kSeparatorSearchSlots : 1;
    uint32_t to = count - marker > kSeparatorSearchSlots ? marker + kSeparatorSearchSlots : count;
    uint32_t separator = OnlySeparatorIn(file, from, to);
    if (separator == 0 || WriteLogHeader(moduleName, file, separator) != 0) return marker;
    return separator;
}

// 0, or the code a failed write reports: a position that cannot be reached
// is a read error.
uint32_t WriteCode(uint32_t result) {
    if (result == PLATFORM_WRITE_DONE) return 0;
    return result == PLATFORM_WRITE_NOT_POSITIONED ? LOGERR_READ_FAILED : LOGERR_WRITE_FAILED;
}

struct Batch {
    PlatformFile file;
    QueuedEntry** entries;
    uint32_t count;
    uint32_t marker, lineCount;  // as the lines written so far leave the ring
    bool stopped;                // a write failed: the entries after it wait

    // Appended lines not yet written: slots pendingFrom on, and the entry
    // each belongs to.
    char pending[SLOTLOG_BATCH_ENTRIES * SLOTLOG_SLOT_SIZE];
    uint32_t pendingFrom, pendingCount;
    uint8_t pendingOwner[SLOTLOG_BATCH_ENTRIES];
};

// Writes the appended lines held back. A write that stops part way settles
// what it wrote: the lines whose slots went out whole are written, the rest
// fail, and so does every entry that had lines among them.
uint32_t FlushAppended(Batch* batch) {
    if (batch->pendingCount == 0) return 1;
    uint32_t done = 0;
    uint32_t result = PlatformFileWriteAt(batch->file, LogSlotOffset(batch->pendingFrom),
                                          batch->pending, batch->pendingCount * SLOTLOG_SLOT_SIZE,
                                          &done);
    uint32_t whole = result == PLATFORM_WRITE_DONE ? batch->pendingCount : done / SLOTLOG_SLOT_SIZE;
    for (uint32_t i = 0; i < batch->pendingCount; ++i) {
        QueuedEntry* owner = batch->entries[batch->pendingOwner[i]];
        if (i < whole) {
            ++owner->written;
        } else if (owner->result == 0) {
            Fail(owner, WriteCode(result));
        }
    }
    batch->pendingCount = 0;
    if (result == PLATFORM_WRITE_DONE) return 1;
    // The file holds what went out whole; the next batch reads it afresh.
    batch->stopped = true;
    batch->lineCount = batch->pendingFrom + whole - 1;
    return 0;
}

// One line that moves the ring: the line and the separator behind it in
// one write, then the header.
uint32_t WriteRingStep(Batch* batch, QueuedEntry* entry, uint32_t index, const RingStep& step) {
    char data[2 * SLOTLOG_SLOT_SIZE + 1];
    BuildLine(entry, index, data);
    if (step.separator) BuildSeparatorLine(data + SLOTLOG_SLOT_SIZE);
    uint32_t length = step.separator ? 2 * SLOTLOG_SLOT_SIZE : SLOTLOG_SLOT_SIZE;
    uint32_t done = 0;
    uint32_t result = PlatformFileWriteAt(batch->file, LogSlotOffset(step.slot), data, length, &done);
    if (result != PLATFORM_WRITE_DONE) {
        Fail(entry, WriteCode(result));
        batch->stopped = true;
        return 0;
    }
    ++entry->written;
    if (!step.rewriteHeader) return 1;
    char header[SLOTLOG_HEADER_CAPACITY];
    BuildLogHeader(step.marker, header);
    result = PlatformFileWriteAt(batch->file, 0, header, SLOTLOG_HEADER_SIZE, &done);
    if (result != PLATFORM_WRITE_DONE) {
        // The line stays written and mirrored; its call fails with the header.
        Fail(entry, WriteCode(result));
        batch->stopped = true;
        return 0;
    }
    return 1;
}

// Places every line of one entry. An unreachable slot fails the entry
// alone, as it would fail its line written alone; a failed write stops the
// batch.
void PlaceEntry(Batch* batch, uint32_t which) {
    QueuedEntry* entry = batch->entries[which];
    const char* moduleName = entry->moduleName;
    entry->wrapAtMax = GetWrapAtMax(moduleName);
    entry->maxLines = GetMaxLines(moduleName);
    entry->startMarker = batch->marker;
    entry->startCount = batch->lineCount;
    for (uint32_t index = 0; index < entry->lineCount && !batch->stopped; ++index) {
        RingStep step = ChooseSlot(batch->marker, batch->lineCount, entry->wrapAtMax, entry->maxLines);
        if (Unreachable(step)) {
            Fail(entry, LOGERR_READ_FAILED);
            return;
        }
        bool appends = batch->marker == 0 && step.slot == batch->lineCount + 1 && !step.separator &&
                       !step.rewriteHeader;
        if (appends) {
            if (batch->pendingCount == SLOTLOG_BATCH_ENTRIES && !FlushAppended(batch)) return;
            if (batch->pendingCount == 0) batch->pendingFrom = step.slot;
            BuildLine(entry, index, batch->pending + batch->pendingCount * SLOTLOG_SLOT_SIZE);
            batch->pendingOwner[batch->pendingCount++] = static_cast<uint8_t>(which);
        } else {
            if (!FlushAppended(batch)) return;
            if (!WriteRingStep(batch, entry, index, step)) return;
        }
        batch->marker = step.marker;
        batch->lineCount = CountAfter(step, batch->lineCount);
    }
}

// Writes the batch's entries in order until a write fails; gives how many
// of them, from the front, are settled. The entries behind a failed write
// go to the next batch, which reads the file afresh.
uint32_t WriteEntries(Batch* batch) {
    uint32_t settled = 0;
    while (settled < batch->count && !batch->stopped) {
        PlaceEntry(batch, settled);
        // An entry whose first line met the failed write of the lines before
        // it has nothing written and nothing to report: it waits too.
        QueuedEntry* entry = batch->entries[settled];
        if (batch->stopped && entry->result == 0 && entry->written == 0) break;
        ++settled;
    }
    FlushAppended(batch);
    return settled;
}

// A leader's hold of the lock: the file (left open and locked once the
// batch is written), how many entries the batch took and how many of them,
// from the front, it settled, when its writes began, and their place in
// the order of the file's syncs.
struct Hold {
    PlatformFile file = PLATFORM_NO_FILE;
    uint32_t count = 0, settled = 0;
    uint64_t startUs = 0;
    SyncTicket ticket = {nullptr, 0};
};

// The leader's part, up to its hold of the lock: its own entry first, then
// those it takes from the queue once it holds the lock. Its own failures
// before that are its alone, and the waiting entries stay for the next
// leader.
void WriteBatch(WriteQueue* queue, QueuedEntry* own, bool waited, QueuedEntry** entries,
                Hold* hold, Batch* batch) {
    entries[0] = own;
    hold->count = hold->settled = 1;
    PlatformFile file;
    const uint32_t generation = PlatformForkGeneration();
    uint32_t code = OpenLogFileUnsynced(own->moduleName, own->moduleMaximum, &file);
    if (code != 0) {
        own->result = code;
        return;
    }
    // What is left of its Timeout after the wait in the queue.
    uint32_t timeout = GetTimeout(own->moduleName);
    if (waited) {
        uint64_t now = PlatformMonotonicMicroseconds();
        timeout = static_cast<uint32_t>(own->deadline > now ? (own->deadline - now) / 1000 : 0);
    }
    if (!LockHeaderBlockOpenedIn(file, timeout, generation)) {
        PlatformFileClose(file);
        Fail(own, LOGERR_LOCK_TIMEOUT);
        return;
    }
    // A file without a valid header is started afresh without letting go of
    // the lock, so that no other writer can empty it again after a line has
    // gone in.
    uint32_t marker = 0;
    code = ReadOrStartHeader(own->moduleName, file, &marker);
    if (code == 0) code = CountLogLines(own->moduleName, file, &batch->lineCount);
    if (code == 0) marker = MarkerAtTheSeparator(own->moduleName, file, marker, batch->lineCount);
    if (code != 0) {
        PlatformFileUnlock(file, 0, SLOTLOG_HEADER_SIZE);
        PlatformFileClose(file);
        own->result = code;
        return;
    }
    hold->file = file;
    // The wait for the threads of the last batch comes once the file is
    // open, locked and read: their way back and these calls then take the
    // same time rather than one after the other.
    if (queue != nullptr) {
        AwaitFollowers(queue);
        hold->count += TakeWaitingEntries(queue, entries + 1, SLOTLOG_BATCH_ENTRIES - 1);
    }
    hold->startUs = PlatformMonotonicMicroseconds();
    batch->file = file;
    batch->entries = entries;
    batch->count = hold->count;
    batch->marker = marker;
    batch->stopped = false;
    batch->pendingCount = 0;
    hold->settled = WriteEntries(batch);
    TakeSyncTicket(file, GetFile(own->moduleName), &hold->ticket);
}

// Puts the batch's writes on the disk; the lines of a batch whose sync
// failed are in the file but may not be on the disk, so their calls fail.
void SyncBatch(Hold* hold, QueuedEntry** entries) {
    if (hold->file == PLATFORM_NO_FILE) return;
    uint32_t synced = SyncToTicket(hold->file, &hold->ticket);
    PlatformFileClose(hold->file);
    if (synced) return;
    for (uint32_t i = 0; i < hold->settled; ++i) {
        if (entries[i]->written == 0) continue;
        entries[i]->written = 0;
        if (entries[i]->result == 0) Fail(entries[i], LOGERR_WRITE_FAILED);
    }
}

// Leads one batch: writes it under the lock, lets the lock go and hands the
// lead on, so that the next batch is written while this one is synced;
// then syncs, and only then wakes the threads of the entries it settled.
// When every thread had an entry in the batch nobody waits for the lead,
// and the leader, which needs no waking, comes back first and leads again:
// one thread makes the file's writes in turn while the others add their
// entries, which measured faster than handing the lead round, most of all
// with two to four threads.
void LeadBatch(WriteQueue* queue, QueuedEntry* own, bool waited) {
    QueuedEntry* entries[SLOTLOG_BATCH_ENTRIES];
    Hold hold;
    Batch batch;
    WriteBatch(queue, own, waited, entries, &hold, &batch);
    if (hold.file != PLATFORM_NO_FILE) PlatformFileUnlock(hold.file, 0, SLOTLOG_HEADER_SIZE);
    if (queue != nullptr && hold.settled < hold.count) {
        ReturnEntries(queue, entries + hold.settled, hold.count - hold.settled);
    }
    SyncBatch(&hold, entries);
    if (queue == nullptr) return;
    if (hold.file != PLATFORM_NO_FILE) {
        NoteBatch(queue, hold.count, PlatformMonotonicMicroseconds() - hold.startUs);
    }
    if (PassLead(queue)) WakeWritten(entries + 1, hold.settled - 1);
}

// Back in the entry's own thread, with the file let go: its report, and
// the mirror of the lines it wrote, however long the viewer takes. The ring
// is stepped again from where the entry's first line found it, to send each
// line with the separator that followed it.
uint32_t SettleEntry(QueuedEntry* entry) {
    if (entry->reportResult != 0) ReportError(entry->result, GetFile(entry->moduleName), nullptr, 0);
    if (entry->written == 0 || GetUseOutputDebug(entry->moduleName) == 0) return entry->result;
    uint32_t marker = entry->startMarker, count = entry->startCount;
    for (uint32_t index = 0; index < entry->written; ++index) {
        RingStep step = ChooseSlot(marker, count, entry->wrapAtMax, entry->maxLines);
        char line[SLOTLOG_LINE_CAPACITY];
        BuildLine(entry, index, line);
        line[SLOTLOG_SLOT_SIZE] = '\0';
        if (step.separator) BuildSeparatorLine(line + SLOTLOG_SLOT_SIZE);
        PlatformDebugOutput(line);
        marker = step.marker;
        count = CountAfter(step, count);
    }
    return entry->result;
}

uint32_t WriteQueuedEntry(QueuedEntry* own) {
    // A Timeout of 0 is one attempt at the lock, never a wait in the queue.
    const char* moduleName = own->moduleName;
    uint32_t timeout = GetTimeout(moduleName);
    own->deadline = PlatformMonotonicMicroseconds() + static_cast<uint64_t>(timeout) * 1000;
    uint32_t leads = 1;
    WriteQueue* queue = JoinWriteQueue(GetFile(moduleName), own, timeout != 0, &leads);
    uint32_t turn = leads != 0 ? static_cast<uint32_t>(QUEUED_LEADS) : AwaitTurn(queue, own);
    if (turn == QUEUED_TIMED_OUT) Fail(own, LOGERR_LOCK_TIMEOUT);
    if (turn == QUEUED_LEADS) LeadBatch(queue, own, leads == 0);
    // In a child of a fork that came while it waited: alone, in what is
    // left of its Timeout.
    if (turn == QUEUED_ALONE) LeadBatch(nullptr, own, true);
    uint32_t result = SettleEntry(own);
    // Once a block was mapped anew (a file not written before), a sweep of
    // the blocks of files that are gone may be due: done here, with the
    // file let go and the batch's threads woken.
    PlatformSweepSharedBlocks();
    return result;
}

}  // namespace

uint32_t WriteRecord(const char* moduleName, uint32_t moduleMaximum, const char* sourceFile,
                     uint32_t sourceMaximum, uint32_t sourceLine, const char* text,
                     uint32_t textCapacity, uint32_t firstPiece) {
    // The time stamp is taken here, before any wait.
    QueuedEntry own;
    own.moduleName = moduleName;
    own.moduleMaximum = moduleMaximum;
    if (firstPiece != 0) {
        BuildFirstLine(moduleName, moduleMaximum, sourceFile, sourceMaximum, sourceLine, text,
                       textCapacity, own.line);
    } else {
        BuildContinuationLine(text, textCapacity, own.line);
    }
    return WriteQueuedEntry(&own);
}

uint32_t WriteEntry(const char* moduleName, uint32_t moduleMaximum, const char* sourceFile,
                    uint32_t sourceMaximum, uint32_t sourceLine, const char* firstText,
                    uint32_t firstCapacity, const EntryLines* more) {
    QueuedEntry own;
    own.moduleName = moduleName;
    own.moduleMaximum = moduleMaximum;
    BuildFirstLine(moduleName, moduleMaximum, sourceFile, sourceMaximum, sourceLine, firstText,
                   firstCapacity, own.line);
    if (more != nullptr && more->count > 1) {
        own.more = more;
        own.lineCount = more->count;
    }
    return WriteQueuedEntry(&own);
}
