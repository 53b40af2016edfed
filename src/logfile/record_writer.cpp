#include "logfile/record_writer.h"

#include <string.h>

#include "frame/registry.h"
#include "frame/report.h"
#include "logfile/header_lock.h"
#include "logfile/log_file.h"
#include "logfile/log_format.h"
#include "logfile/write_queue.h"
#include "slotlog.h"

// Threads of one process that write into the same file at the same time
// queue their lines (write_queue.h); the one that holds the header lock
// writes its own line and the lines queued behind it as one batch. The ring
// moves as the same lines written one by one would move it: each line's
// step is chosen from the marker and line count its predecessors left, with
// its own module's settings.
//
// The steps go out in groups, each one write of contiguous slots and then,
// when a step of the group moves the ring, one rewrite of the header. A
// writer killed anywhere in a batch must leave a file that the next line,
// written alone from the header on the disk, puts right, as it puts right a
// line killed between its write and its header today. So before its header
// is rewritten a group may touch only what that next line overwrites: the
// slot its own first step takes and the separator's slot behind it. Appended
// lines are the exception: at the end of the file they stand in order
// whatever happens next, so one write takes any number of them. In a
// wrapped ring a group thus holds two lines, and the separator of its last
// line, which lies beyond, waits: the next group's first line takes that
// slot anyway, and after the last group it is written on its own, behind
// the header that names it.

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

uint32_t Release(PlatformFile file, uint32_t code) {
    PlatformFileUnlock(file, 0, SLOTLOG_HEADER_SIZE);
    PlatformFileClose(file);
    return code;
}

// 0, or the code the line reports: a failed positioning is a read error.
uint32_t WriteAt(PlatformFile file, uint64_t offset, const char* data, uint32_t length) {
    if (!PlatformFileSeek(file, static_cast<uint32_t>(offset))) return LOGERR_READ_FAILED;
    return PlatformFileWrite(file, data, length) ? 0 : LOGERR_WRITE_FAILED;
}

void Fail(QueuedLine* line, uint32_t code) {
    line->result = code;
    line->reportResult = 1;
    line->written = 0;
}

const int kSeparatorImage = -1;

// Lines whose slots go out in one write.
struct Group {
    uint32_t first, end;  // the lines, as indexes into the batch
    uint32_t lo, hi;      // the slots written
    uint32_t zoneHi;      // the last slot it may touch (not for appending)
    bool appending;
    bool header;      // a step moved the ring: the header follows
    uint32_t marker;  // after its lines
    int image[SLOTLOG_BATCH_LINES + 1];  // slot lo + i: a line, or the separator
};

enum GroupOutcome { GROUP_WRITTEN, GROUP_DATA_FAILED, GROUP_HEADER_FAILED };

struct Batch {
    PlatformFile file;
    QueuedLine** lines;
    uint32_t count;
    RingStep steps[SLOTLOG_BATCH_LINES];
    uint32_t marker, lineCount;  // as the steps chosen so far leave the ring
    // As the disk has it after the last group written.
    uint32_t committedMarker;
    bool separatorStands;  // at the committed marker's slot
    uint32_t markerOwner;  // the line whose step put the separator there
};

bool IsAppend(const RingStep& step, uint32_t marker, uint32_t lineCount) {
    return marker == 0 && !step.rewriteHeader && !step.separator && step.slot == lineCount + 1;
}

void StartGroup(Group* group, uint32_t index, const RingStep& step, const Batch& batch) {
    group->first = group->end = index;
    group->lo = group->hi = step.slot;
    group->zoneHi = step.slot + (step.separator ? 1 : 0);
    group->appending = IsAppend(step, batch.marker, batch.lineCount);
    group->header = false;
    group->marker = batch.marker;
}

bool Fits(const Group& group, const RingStep& step, const Batch& batch) {
    if (group.appending) {
        return IsAppend(step, batch.marker, batch.lineCount) && step.slot == group.hi + 1;
    }
    return step.slot >= group.lo && step.slot <= group.zoneHi;
}

void AddLine(Group* group, uint32_t index, const RingStep& step) {
    group->image[step.slot - group->lo] = static_cast<int>(index);
    if (step.slot > group->hi) group->hi = step.slot;
    if (step.separator && step.slot + 1 <= group->zoneHi && !group->appending) {
        group->image[step.slot + 1 - group->lo] = kSeparatorImage;
        if (step.slot + 1 > group->hi) group->hi = step.slot + 1;
    }
    group->header = group->header || step.rewriteHeader;
    group->marker = step.marker;
    group->end = index + 1;
}

uint32_t WriteGroup(Batch* batch, const Group& group) {
    char data[SLOTLOG_BATCH_LINES * SLOTLOG_SLOT_SIZE + 1];
    char separator[SLOTLOG_SLOT_SIZE + 1];
    BuildSeparatorLine(separator);
    uint32_t slots = group.hi - group.lo + 1;
    for (uint32_t i = 0; i < slots; ++i) {
        int image = group.image[i];
        const char* from = image == kSeparatorImage ? separator : batch->lines[image]->line;
        memcpy(data + i * SLOTLOG_SLOT_SIZE, from, SLOTLOG_SLOT_SIZE);
    }
    uint32_t code =
        WriteAt(batch->file, LogSlotOffset(group.lo), data, slots * SLOTLOG_SLOT_SIZE);
    if (code != 0) {
        for (uint32_t i = group.first; i < group.end; ++i) Fail(batch->lines[i], code);
        return GROUP_DATA_FAILED;
    }
    for (uint32_t i = group.first; i < group.end; ++i) {
        batch->lines[i]->written = 1;
        batch->lines[i]->separator = batch->steps[i].separator ? 1 : 0;
    }
    if (group.header) {
        char header[SLOTLOG_HEADER_CAPACITY];
        BuildLogHeader(group.marker, header);
        code = WriteAt(batch->file, 0, header, SLOTLOG_HEADER_SIZE);
        if (code != 0) {
            // The lines stay written and mirrored; those whose step moved
            // the ring fail with the header, as alone.
            for (uint32_t i = group.first; i < group.end; ++i) {
                if (!batch->steps[i].rewriteHeader) continue;
                batch->lines[i]->result = code;
                batch->lines[i]->reportResult = 1;
            }
            return GROUP_HEADER_FAILED;
        }
    }
    batch->committedMarker = group.marker;
    uint32_t at = group.marker - group.lo;
    batch->separatorStands = group.marker == 0 || (group.marker >= group.lo &&
                                                   group.marker <= group.hi &&
                                                   group.image[at] == kSeparatorImage);
    batch->markerOwner = group.end - 1;
    return GROUP_WRITTEN;
}

// The separator that the last group written left for later, behind the
// header that already names its slot.
void RaiseSeparator(Batch* batch) {
    if (batch->separatorStands) return;
    char separator[SLOTLOG_SLOT_SIZE + 1];
    BuildSeparatorLine(separator);
    uint32_t code = WriteAt(batch->file, LogSlotOffset(batch->committedMarker), separator,
                            SLOTLOG_SLOT_SIZE);
    if (code != 0) Fail(batch->lines[batch->markerOwner], code);
}

// Writes the batch's lines; gives how many of them, from the front, are
// settled. A failed write settles the lines it covered and stops the batch:
// the lines behind it go to the next batch, which reads the file afresh.
uint32_t WriteLines(Batch* batch) {
    Group group;
    bool open = false;
    uint32_t outcome = GROUP_WRITTEN;
    uint32_t settled = batch->count;
    for (uint32_t i = 0; i < batch->count && outcome == GROUP_WRITTEN; ++i) {
        const char* moduleName = batch->lines[i]->moduleName;
        RingStep step = ChooseSlot(batch->marker, batch->lineCount, GetWrapAtMax(moduleName),
                                   GetMaxLines(moduleName));
        bool unreachable = Unreachable(step);
        if (open && (unreachable || !Fits(group, step, *batch))) {
            open = false;
            outcome = WriteGroup(batch, group);
            if (outcome != GROUP_WRITTEN) {
                settled = group.end;
                break;
            }
        }
        if (unreachable) {
            Fail(batch->lines[i], LOGERR_READ_FAILED);
            continue;
        }
        if (!open) StartGroup(&group, i, step, *batch);
        open = true;
        AddLine(&group, i, step);
        batch->steps[i] = step;
        batch->marker = step.marker;
        uint32_t reached = step.slot + (step.separator ? 1 : 0);
        if (reached > batch->lineCount) batch->lineCount = reached;
    }
    if (open && outcome == GROUP_WRITTEN) {
        outcome = WriteGroup(batch, group);
        settled = group.end;
    }
    if (outcome != GROUP_HEADER_FAILED) RaiseSeparator(batch);
    return settled;
}

// The leader's part: its own line first, then those it takes from the
// queue once it holds the lock. Its own failures before that are its
// alone, and the waiting lines stay for the next leader. Gives how many
// lines of `lines` (its own first) the batch settled.
uint32_t WriteBatch(WriteQueue* queue, QueuedLine* own, bool waited, QueuedLine** lines) {
    PlatformFile file;
    uint32_t code = OpenLogFile(own->moduleName, own->moduleMaximum, &file);
    if (code != 0) {
        own->result = code;
        return 1;
    }
    uint32_t locked = 0;
    if (waited) {
        // What is left of its Timeout after the wait in the queue.
        uint64_t now = PlatformMonotonicMicroseconds();
        uint64_t left = own->deadline > now ? (own->deadline - now) / 1000 : 0;
        locked = LockHeaderBlock(file, static_cast<uint32_t>(left));
    } else {
        locked = LockLogHeader(file, own->moduleName);
    }
    if (!locked) {
        PlatformFileClose(file);
        Fail(own, LOGERR_LOCK_TIMEOUT);
        return 1;
    }
    // A file without a valid header is started afresh without letting go of
    // the lock, so that no other writer can empty it again after a line has
    // gone in.
    Batch batch;
    batch.file = file;
    batch.committedMarker = 0;
    code = ReadOrStartHeader(own->moduleName, file, &batch.committedMarker);
    if (code == 0) code = CountLogLines(own->moduleName, file, &batch.lineCount);
    if (code != 0) {
        own->result = Release(file, code);
        return 1;
    }
    // The wait for the threads of the last batch comes once the file is
    // open, locked and read: their way back and these calls then take the
    // same time rather than one after the other.
    if (queue != nullptr) AwaitFollowers(queue);
    lines[0] = own;
    batch.lines = lines;
    batch.count = 1;
    if (queue != nullptr) batch.count += TakeWaitingLines(queue, lines + 1, SLOTLOG_BATCH_LINES - 1);
    batch.marker = batch.committedMarker;
    batch.separatorStands = true;
    batch.markerOwner = 0;
    const uint64_t start = PlatformMonotonicMicroseconds();
    uint32_t settled = WriteLines(&batch);
    if (queue != nullptr) NoteBatch(queue, batch.count, PlatformMonotonicMicroseconds() - start);
    Release(file, 0);
    if (settled < batch.count) ReturnLines(queue, lines + settled, batch.count - settled);
    return settled;
}

// Leads one batch, hands the lead on, and only then wakes the threads of
// the lines it settled. When every thread had a line in the batch nobody
// waits for the lead, and the leader, which needs no waking, comes back
// first and leads again: one thread makes the file's writes in turn while
// the others add their lines, which measured faster than handing the lead
// round, most of all with two to four threads.
void LeadBatch(WriteQueue* queue, QueuedLine* own, bool waited) {
    QueuedLine* lines[SLOTLOG_BATCH_LINES];
    uint32_t settled = WriteBatch(queue, own, waited, lines);
    if (queue == nullptr) return;
    PassLead(queue);
    WakeWritten(lines + 1, settled - 1);
}

// Back in the line's own thread, with the file let go: its report, and its
// mirror, however long the viewer takes.
uint32_t SettleLine(QueuedLine* line) {
    if (line->reportResult != 0) ReportError(line->result, GetFile(line->moduleName), nullptr, 0);
    if (line->written != 0 && GetUseOutputDebug(line->moduleName) != 0) {
        if (line->separator != 0) BuildSeparatorLine(line->line + SLOTLOG_SLOT_SIZE);
        PlatformDebugOutput(line->line);
    }
    return line->result;
}

}  // namespace

uint32_t WriteRecord(const char* moduleName, uint32_t moduleMaximum, const char* sourceFile,
                     uint32_t sourceMaximum, uint32_t sourceLine, const char* text,
                     uint32_t textCapacity, uint32_t firstPiece) {
    // The time stamp is taken here, before any wait.
    QueuedLine own;
    own.moduleName = moduleName;
    own.moduleMaximum = moduleMaximum;
    if (firstPiece != 0) {
        BuildFirstLine(moduleName, moduleMaximum, sourceFile, sourceMaximum, sourceLine, text,
                       textCapacity, own.line);
    } else {
        BuildContinuationLine(text, textCapacity, own.line);
    }
    // A Timeout of 0 is one attempt at the lock, never a wait in the queue.
    uint32_t timeout = GetTimeout(moduleName);
    own.deadline = PlatformMonotonicMicroseconds() + static_cast<uint64_t>(timeout) * 1000;
    uint32_t leads = 1;
    WriteQueue* queue = JoinWriteQueue(GetFile(moduleName), &own, timeout != 0, &leads);
    uint32_t turn = leads != 0 ? static_cast<uint32_t>(QUEUED_LEADS) : AwaitTurn(queue, &own);
    if (turn == QUEUED_TIMED_OUT) Fail(&own, LOGERR_LOCK_TIMEOUT);
    if (turn == QUEUED_LEADS) LeadBatch(queue, &own, leads == 0);
    return SettleLine(&own);
}
