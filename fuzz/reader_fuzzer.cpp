// The reader of log files on an arbitrary file: the input is the whole file.
//
// What the reader hands out, against a reading of the file's own bytes:
//   - the look: a valid header (1000 bytes or more, "Wrapped at: " at byte
//     200) with its wrap marker and the number of whole slots, or an empty
//     file, a new one with no slots; a file without a valid header (a shorter
//     one too) opens with marker 0 and its slots in slot order;
//   - the slots in order of writing, each once, with the file's 200 bytes at
//     (slot - 1) * 200 + 1000: while the ring is wrapped (a marker from 1 to
//     the line count) from the marker's slot to the last and on from slot 1,
//     otherwise from slot 1 to the last;
//   - the entries: every slot in that order but separator lines in exactly
//     one entry. A first line starts an entry and the continuation lines
//     after it join it, up to the reader's room for lines; a slot of no
//     known layout is an entry of its own, and continuation lines without a
//     first line before them (at the start, after such a slot or a
//     separator, or beyond the room) make an entry of their own. Nothing
//     else: the kind of each slot is judged here from the layouts;
//   - the columns of a first line where they stand in its slot, the ids and
//     the source line as the digits there give them; the text of the other
//     kinds, and for a slot of no known layout its content and a reason
//     that holds for it (its other fields tell nothing);
//   - the follower, started and polled on the same unchanged file with and
//     without holding back the last entry, and for the last few entries:
//     the same entries, once; nothing new at a second look, unless the
//     header is invalid, which the look reports.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_log_file.h"
#include "reader/log_entries.h"
#include "reader/log_follower.h"
#include "reader/log_snapshot.h"

namespace {

// Reading buffers: a chunk of a few slots or a large one, room for a few
// lines of an entry or for all of them (a chunk of 128 holds any input).
const uint32_t kChunkSlots[] = {1, 2, 3, 7, 128};
const uint32_t kChunkChoices = sizeof kChunkSlots / sizeof kChunkSlots[0];

std::string g_path;

enum Kind { kFirst, kContinuation, kSeparator, kRaw };

bool AllBlanks(const unsigned char* bytes, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        if (bytes[i] != ' ') return false;
    }
    return true;
}

// The kind of a slot by the line layouts; for a slot of none of them, the
// reasons that hold (bits 1 << LogLineFault).
Kind KindOf(const unsigned char* slot, uint32_t* faults) {
    *faults = 0;
    if (memchr(slot, '\0', kSlotSize) != nullptr) *faults |= 1u << LOG_LINE_FAULT_ZERO_BYTE;
    if (slot[198] != '\r' || slot[199] != '\n') *faults |= 1u << LOG_LINE_FAULT_LINE_END;
    if (*faults != 0) return kRaw;
    if (AllBlanks(slot, 84)) return kContinuation;
    bool stars = true;
    for (uint32_t i = 0; i < 198; ++i) stars = stars && slot[i] == '*';
    if (stars) return kSeparator;
    if (!HasTimeStamp(slot)) *faults |= 1u << LOG_LINE_FAULT_STAMP;
    for (uint32_t gap : {20, 33, 42, 51, 64, 77, 83}) {
        if (slot[gap] != ' ') *faults |= 1u << LOG_LINE_FAULT_COLUMN_GAP;
    }
    for (uint32_t i = 0; i < 8; ++i) {
        if (!IsUpperHex(slot[34 + i])) *faults |= 1u << LOG_LINE_FAULT_PROCESS_ID;
        if (!IsUpperHex(slot[43 + i])) *faults |= 1u << LOG_LINE_FAULT_THREAD_ID;
    }
    for (uint32_t i = 0; i < 5; ++i) {
        if (!IsDigit(slot[78 + i])) *faults |= 1u << LOG_LINE_FAULT_SOURCE_LINE;
    }
    return *faults == 0 ? kFirst : kRaw;
}

// The file as a reader of its bytes sees it.
struct Model {
    const unsigned char* file;
    size_t size;
    bool headerValid;
    uint32_t marker;
    uint32_t count;
    std::vector<uint32_t> order;  // the slots in order of writing
    std::vector<Kind> kinds;      // by position
    std::vector<uint32_t> faults;

    const unsigned char* Slot(uint32_t slot) const { return file + SlotOffset(slot); }
};

Model ModelOf(const unsigned char* file, size_t size) {
    Model model;
    model.file = file;
    model.size = size;
    // An empty file is a new one, as writers take it.
    model.headerValid = size == 0 || HasValidHeader(file, size);
    model.marker = size > 0 && model.headerValid ? MarkerOf(file) : 0;
    model.count = size < kHeaderSize ? 0 : static_cast<uint32_t>((size - kHeaderSize) / kSlotSize);
    bool wrapped = model.marker > 0 && model.marker <= model.count;
    if (wrapped) {
        for (uint32_t slot = model.marker; slot <= model.count; ++slot) model.order.push_back(slot);
        for (uint32_t slot = 1; slot < model.marker; ++slot) model.order.push_back(slot);
    } else {
        for (uint32_t slot = 1; slot <= model.count; ++slot) model.order.push_back(slot);
    }
    for (uint32_t slot : model.order) {
        uint32_t faults = 0;
        model.kinds.push_back(KindOf(model.Slot(slot), &faults));
        model.faults.push_back(faults);
    }
    return model;
}

// An entry as the reader should give it.
struct ExpectedEntry {
    uint32_t kind;
    uint32_t position;
    uint32_t lineCount;
    uint32_t cut;
};

std::vector<ExpectedEntry> ExpectedEntries(const Model& model, uint32_t capacity) {
    std::vector<ExpectedEntry> entries;
    bool open = false;  // the last entry takes continuation lines
    for (uint32_t position = 0; position < model.order.size(); ++position) {
        Kind kind = model.kinds[position];
        if (kind == kSeparator) {
            open = false;
        } else if (kind == kContinuation && open && entries.back().lineCount < capacity) {
            ++entries.back().lineCount;
        } else if (kind == kContinuation) {
            if (open) entries.back().cut = 1;
            entries.push_back({LOG_ENTRY_CONTINUED, position, 1, 0});
            open = true;
        } else {
            entries.push_back({kind == kFirst ? uint32_t{LOG_ENTRY_FIRST} : uint32_t{LOG_ENTRY_RAW},
                               position, 1, 0});
            open = kind == kFirst;
        }
    }
    return entries;
}

// The fields of an entry's first line, as offsets into it (-1: none).
struct Columns {
    int64_t stamp, process, processLength, processId, threadId, module, moduleLength, moduleBlank,
        source, sourceLength, sourceLine, text, textLength, fault;
};

// An entry as the reader handed it out, copied.
struct SeenEntry {
    uint32_t kind, position, lineCount, cut;
    std::vector<uint32_t> slots;
    std::vector<unsigned char> lines;
    Columns columns;

    bool operator==(const SeenEntry& other) const {
        return kind == other.kind && position == other.position && lineCount == other.lineCount &&
               cut == other.cut && slots == other.slots && lines == other.lines &&
               memcmp(&columns, &other.columns, sizeof columns) == 0;
    }
};

int64_t OffsetIn(const char* field, const char* line) {
    if (field == nullptr) return -1;
    FuzzCheck(field >= line && field < line + kSlotSize, "a field points outside its line");
    return field - line;
}

SeenEntry SeenOf(const LogEntry& entry, uint32_t capacity) {
    FuzzCheck(entry.lineCount >= 1 && entry.lineCount <= capacity,
              "an entry has no lines or more than the reader's room");
    SeenEntry seen;
    seen.kind = entry.kind;
    seen.position = entry.position;
    seen.lineCount = entry.lineCount;
    seen.cut = entry.cut;
    seen.slots.assign(entry.slots, entry.slots + entry.lineCount);
    seen.lines.assign(entry.lines, entry.lines + entry.lineCount * kSlotSize);
    const LogLineFields& f = entry.fields;
    const char* line = entry.lines;
    seen.columns = {OffsetIn(f.stamp, line),  OffsetIn(f.process, line), f.processLength,
                    f.processId,              f.threadId,                OffsetIn(f.module, line),
                    f.moduleLength,           f.moduleBlank,             OffsetIn(f.source, line),
                    f.sourceLength,           f.sourceLine,              OffsetIn(f.text, line),
                    f.textLength,             f.fault};
    return seen;
}

uint32_t TrimmedLength(const unsigned char* text, uint32_t length) {
    while (length > 0 && text[length - 1] == ' ') --length;
    return length;
}

// A right-aligned column of 12 at `at`: where its text starts and its length.
void ColumnAt(const unsigned char* line, int64_t at, int64_t* start, int64_t* length) {
    int64_t blanks = 0;
    while (blanks < 12 && line[at + blanks] == ' ') ++blanks;
    *start = at + blanks;
    *length = 12 - blanks;
}

uint32_t NumberAt(const unsigned char* line, uint32_t at, uint32_t digits, int base) {
    std::string text(line + at, line + at + digits);
    return static_cast<uint32_t>(strtoul(text.c_str(), nullptr, base));
}

Columns ExpectedColumns(const Model& model, uint32_t position, const SeenEntry& seen) {
    const unsigned char* line = model.Slot(model.order[position]);
    Columns c = {-1, -1, 0, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, LOG_LINE_FAULT_NONE};
    switch (model.kinds[position]) {
        case kFirst:
            c.stamp = 0;
            ColumnAt(line, 21, &c.process, &c.processLength);
            c.processId = NumberAt(line, 34, 8, 16);
            c.threadId = NumberAt(line, 43, 8, 16);
            ColumnAt(line, 52, &c.module, &c.moduleLength);
            c.moduleBlank = c.moduleLength == 0;
            if (c.moduleBlank) {
                c.module = c.process;
                c.moduleLength = c.processLength;
            }
            ColumnAt(line, 65, &c.source, &c.sourceLength);
            c.sourceLine = NumberAt(line, 78, 5, 10);
            c.text = 84;
            c.textLength = TrimmedLength(line + 84, 114);
            break;
        case kContinuation:
            c.text = 84;
            c.textLength = TrimmedLength(line + 84, 114);
            break;
        default: {
            // Whatever the slot holds up to its line end, if it has one; the
            // other fields tell nothing.
            bool lineEnd = line[198] == '\r' && line[199] == '\n';
            c = seen.columns;
            c.text = 0;
            c.textLength = TrimmedLength(line, lineEnd ? 198 : 200);
            FuzzCheck(seen.columns.fault < 32 &&
                          (model.faults[position] & (1u << seen.columns.fault)) != 0,
                      "an unparsable slot is given a reason that does not hold for it");
            c.fault = seen.columns.fault;
            break;
        }
    }
    return c;
}

// The entries against the file: which slots, in which order, their bytes
// and their columns.
void CheckEntries(const Model& model, uint32_t capacity, const std::vector<SeenEntry>& seen) {
    std::vector<ExpectedEntry> expected = ExpectedEntries(model, capacity);
    FuzzCheck(seen.size() == expected.size(), "not the entries the file holds");
    for (size_t i = 0; i < seen.size(); ++i) {
        const ExpectedEntry& e = expected[i];
        const SeenEntry& s = seen[i];
        FuzzCheck(s.kind == e.kind, "an entry of the wrong kind");
        FuzzCheck(s.position == e.position, "an entry at the wrong position");
        FuzzCheck(s.lineCount == e.lineCount, "an entry with the wrong number of lines");
        FuzzCheck(s.cut == e.cut, "an entry cut where it should not be, or not cut");
        for (uint32_t line = 0; line < s.lineCount; ++line) {
            uint32_t slot = model.order[e.position + line];
            FuzzCheck(s.slots[line] == slot, "an entry's line names the wrong slot");
            FuzzCheck(memcmp(s.lines.data() + line * kSlotSize, model.Slot(slot), kSlotSize) == 0,
                      "an entry's line is not the file's bytes at its slot");
        }
        Columns columns = ExpectedColumns(model, e.position, s);
        FuzzCheck(memcmp(&columns, &s.columns, sizeof columns) == 0,
                  "an entry's columns are not those of its first line");
    }
}

void CheckLook(const Model& model, const LogSnapshot& snapshot) {
    const LogLook& look = snapshot.look;
    FuzzCheck(look.headerValid == (model.headerValid ? 1u : 0u), "the header's validity is wrong");
    FuzzCheck(look.marker == model.marker, "the wrap marker is wrong");
    FuzzCheck(look.count == model.count, "the line count is wrong");
    FuzzCheck(look.size == model.size, "the size is wrong");
    FuzzCheck(LogSnapshotLength(&snapshot) == model.count, "the snapshot's length is wrong");
}

void CheckReadWhole(const LogSnapshot& snapshot) {
    FuzzCheck(snapshot.overwritten == 0 && snapshot.restarted == 0 && snapshot.failed == 0,
              "an unchanged file was not read whole");
}

void OpenSnapshot(LogSnapshot* snapshot, std::vector<char>* chunk) {
    FuzzCheck(LogSnapshotOpen(snapshot, g_path.c_str(), chunk->data(),
                              static_cast<uint32_t>(chunk->size())) == LOG_READ_OK,
              "a regular file does not open");
}

// Slot by slot: the order of writing, separators included.
void CheckSlots(const Model& model, uint32_t chunkSlots) {
    std::vector<char> chunk(chunkSlots * kSlotSize);
    LogSnapshot snapshot;
    OpenSnapshot(&snapshot, &chunk);
    CheckLook(model, snapshot);
    LogSlotView peeked, view;
    uint32_t position = 0;
    while (LogSnapshotPeek(&snapshot, &peeked)) {
        FuzzCheck(LogSnapshotNext(&snapshot, &view) && view.slot == peeked.slot &&
                      view.bytes == peeked.bytes,
                  "a peeked slot is not the next one");
        FuzzCheck(position < model.order.size(), "more slots than the file holds");
        FuzzCheck(view.slot == model.order[position] && view.position == position,
                  "a slot out of the order of writing");
        FuzzCheck(view.afterGap == 0, "a gap in an unchanged file");
        FuzzCheck(memcmp(view.bytes, model.Slot(view.slot), kSlotSize) == 0,
                  "a slot's bytes are not the file's");
        ++position;
    }
    FuzzCheck(position == model.order.size(), "slots of the file left out");
    CheckReadWhole(snapshot);
    LogSnapshotClose(&snapshot);
}

std::vector<SeenEntry> ReadEntries(const Model& model, uint32_t chunkSlots, uint32_t capacity) {
    std::vector<char> chunk(chunkSlots * kSlotSize);
    std::vector<char> lines(capacity * kSlotSize);
    std::vector<uint32_t> slots(capacity);
    LogSnapshot snapshot;
    OpenSnapshot(&snapshot, &chunk);
    CheckLook(model, snapshot);
    LogEntryReader reader;
    LogEntryReaderInit(&reader, &snapshot, lines.data(), slots.data(), capacity);
    std::vector<SeenEntry> entries;
    LogEntry entry;
    while (LogEntryNext(&reader, &entry)) {
        entries.push_back(SeenOf(entry, capacity));
        bool last = entry.position + entry.lineCount >= model.count;
        FuzzCheck(LogEntryReaderAtEnd(&reader) == (last ? 1u : 0u),
                  "the reader's end is not after the last slot");
    }
    FuzzCheck(LogEntryReaderAtEnd(&reader) == 1, "no entry, but not at the end");
    CheckReadWhole(snapshot);
    LogSnapshotClose(&snapshot);
    return entries;
}

// What a follower delivers at one look.
struct Delivery {
    uint32_t capacity;
    std::vector<SeenEntry> entries;
    std::vector<uint32_t> events;
};

void OnEntry(void* context, const LogEntry* entry) {
    Delivery* delivery = static_cast<Delivery*>(context);
    delivery->entries.push_back(SeenOf(*entry, delivery->capacity));
}

void OnEvent(void* context, uint32_t event, uint64_t, uint32_t, uint32_t) {
    static_cast<Delivery*>(context)->events.push_back(event);
}

struct Follower {
    std::vector<char> chunk;
    std::vector<char> lines;
    std::vector<uint32_t> slots;
    LogFollowBuffers buffers;
    LogFollowState state;

    Follower(uint32_t chunkSlots, uint32_t capacity)
        : chunk(chunkSlots * kSlotSize), lines(capacity * kSlotSize), slots(capacity) {
        buffers = {chunk.data(), static_cast<uint32_t>(chunk.size()), lines.data(), slots.data(),
                   capacity};
    }

    Delivery Start(uint32_t lastEntries, uint32_t flush) {
        Delivery delivery = {buffers.lineCapacity, {}, {}};
        LogFollowSink sink = {&delivery, OnEntry, OnEvent};
        FuzzCheck(LogFollowStart(&state, g_path.c_str(), lastEntries, &buffers, &sink, flush) ==
                      LOG_READ_OK,
                  "a follower does not start on a regular file");
        FuzzCheck(delivery.events.empty(), "an event at the first look");
        return delivery;
    }

    Delivery Poll(uint32_t flush) {
        Delivery delivery = {buffers.lineCapacity, {}, {}};
        LogFollowSink sink = {&delivery, OnEntry, OnEvent};
        FuzzCheck(LogFollowPoll(&state, g_path.c_str(), &buffers, &sink, flush) == LOG_READ_OK,
                  "a follower's look fails on a regular file");
        return delivery;
    }
};

typedef std::vector<SeenEntry> Entries;

Entries Tail(const Entries& entries, size_t from) {
    return Entries(entries.begin() + static_cast<std::ptrdiff_t>(from), entries.end());
}

// A second look at the unchanged file: what is still to come, or for a
// file without a valid header the report of it and, when flushed,
// everything again in slot order.
void CheckSecondLook(const Model& model, const Delivery& look, const Entries& rest,
                     const Entries& all, uint32_t flush) {
    if (model.headerValid) {
        FuzzCheck(look.events.empty(), "an event at a look at an unchanged file");
        FuzzCheck(look.entries == rest, "a second look does not deliver what is still to come");
    } else {
        FuzzCheck(look.events.size() == 1 && look.events[0] == LOG_FOLLOW_DAMAGED,
                  "a look at a file without a valid header does not report it");
        FuzzCheck(look.entries == (flush ? all : Entries()),
                  "a look at a file without a valid header delivers the wrong entries");
    }
}

// The follower on the unchanged file delivers the reader's entries.
void CheckFollower(const Model& model, uint32_t chunkSlots, uint32_t capacity, const Entries& all,
                   uint32_t lastFew) {
    {
        Follower follower(chunkSlots, capacity);
        Delivery first = follower.Start(0xFFFFFFFFu, 1);
        FuzzCheck(first.entries == all, "a follower's first look does not deliver every entry");
        CheckSecondLook(model, follower.Poll(1), Entries(), all, 1);
    }
    {
        // The last entry is held back while its continuation lines may come.
        Follower follower(chunkSlots, capacity);
        Delivery first = follower.Start(0xFFFFFFFFu, 0);
        size_t held = !all.empty() && all.back().position + all.back().lineCount == model.count;
        Entries before(all.begin(), all.end() - static_cast<std::ptrdiff_t>(held));
        FuzzCheck(first.entries == before, "a follower does not hold back just the last entry");
        CheckSecondLook(model, follower.Poll(0), Tail(all, before.size()), all, 0);
    }
    {
        Follower follower(chunkSlots, capacity);
        Delivery first = follower.Start(lastFew, 1);
        size_t from = all.size() > lastFew ? all.size() - lastFew : 0;
        FuzzCheck(first.entries == Tail(all, from), "a follower's first look misses the last few");
        CheckSecondLook(model, follower.Poll(1), Entries(), all, 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = getenv("TMPDIR");
    g_path = std::string(folder && *folder ? folder : "/tmp") + "/reader_fuzzer." +
             std::to_string(getpid()) + ".log";
    atexit([] { unlink(g_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteLogFile(g_path, data, size);
    const Model model = ModelOf(data, size);
    // Buffer sizes from the size, so that every input meets a few of them.
    const uint32_t chunkSlots = kChunkSlots[size % kChunkChoices];
    const uint32_t otherChunkSlots = kChunkSlots[(size / kChunkChoices) % kChunkChoices];
    const uint32_t fewLines = 1 + static_cast<uint32_t>(size % 3);
    const uint32_t allLines = model.count > 0 ? model.count : 1;

    CheckSlots(model, chunkSlots);
    CheckEntries(model, fewLines, ReadEntries(model, chunkSlots, fewLines));
    const Entries all = ReadEntries(model, otherChunkSlots, allLines);
    CheckEntries(model, allLines, all);
    CheckFollower(model, chunkSlots, allLines, all, 1 + static_cast<uint32_t>(size % 7));
    return 0;
}
