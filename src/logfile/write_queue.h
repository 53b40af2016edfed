// The entries that threads of this process have ready for one log file while
// another of its threads writes there. The thread that writes (the leader)
// takes the entries queued behind it into its batch once it holds the
// header lock, writes them with its own and wakes their threads; when it is
// done, the oldest entry still waiting leads the next batch.
#ifndef SLOTLOG_LOGFILE_WRITE_QUEUE_H
#define SLOTLOG_LOGFILE_WRITE_QUEUE_H

#include <stdint.h>

#include <atomic>

#include "logfile/entry_lines.h"
#include "logfile/log_format.h"
#include "platform/platform.h"

enum : uint32_t {
    // Entries in one batch. A thread has one entry in a batch at most, so
    // the bound holds back nothing below 32 threads on one file.
    SLOTLOG_BATCH_ENTRIES = 32,
};

// What became of a queued entry.
enum QueuedTurn : uint32_t {
    QUEUED_LEADS = 0,      // its thread writes the next batch
    QUEUED_WRITTEN = 1,    // a batch settled it: see result and written
    QUEUED_TIMED_OUT = 2,  // its Timeout ran out before a batch took it
    // A fork since it joined, and this is the child (a signal handler forked
    // while its thread waited): the queue was the parent's, and its thread
    // writes the entry alone, without one.
    QUEUED_ALONE = 3,
};

// One entry and its thread's place in the queue, on that thread's stack.
struct QueuedEntry {
    const char* moduleName = nullptr;
    uint32_t moduleMaximum = 0;
    char line[SLOTLOG_LINE_CAPACITY];  // its first line, 200 characters, terminated
    const EntryLines* more = nullptr;  // the lines after it, or none
    uint32_t lineCount = 1;
    uint64_t deadline = 0;  // monotonic microseconds: the end of its Timeout
    uint32_t generation = 0;  // the process's fork generation when it joined

    // Set by the batch that settles the entry.
    uint32_t result = 0;
    uint32_t reportResult = 0;  // the result is still to be reported
    uint32_t written = 0;       // its first lines on the disk: mirror them
    // Where its first line found the ring, and the module's ring settings
    // its lines were placed with: the mirror steps the ring again from
    // there to tell which lines the separator followed.
    uint32_t startMarker = 0, startCount = 0;
    uint32_t wrapAtMax = 0, maxLines = 0;

    // Microseconds its thread yields in a loop, watching `released`, before
    // it sleeps on `wake`: twice the time the file's last batch took, set
    // when it joins the queue.
    uint64_t spinFor = 0;

    // The queue's, under its lock.
    QueuedEntry* next = nullptr;
    uint32_t waiting = 0;
    uint32_t taken = 0;  // a batch took it once; its wait is over for good

    // Waking: `turn` is set, then `wake` raised, once. The waker raises it
    // and then sets `released`: until then the entry is not its own
    // thread's to leave (the waker may still be inside the raise).
    // `asleep` is set once its thread has stopped yielding and sleeps.
    uint32_t turn = QUEUED_LEADS;
    std::atomic<uint32_t> released{0};
    std::atomic<uint32_t> asleep{0};
    QueuedEntry* wakeAfter[2] = {nullptr, nullptr};  // settled entries it wakes in turn
    PlatformWake wake;

    QueuedEntry() { PlatformWakeInit(&wake); }
    ~QueuedEntry() { PlatformWakeDestroy(&wake); }
    QueuedEntry(const QueuedEntry&) = delete;
    QueuedEntry& operator=(const QueuedEntry&) = delete;
};

struct WriteQueue;

// Joins the queue of the log file at `path`. Gives the queue and sets
// *leads to 1 when the caller writes the batch, or 0 when it waits in the
// queue; gives null when the entry is to be written alone (no path, no room
// for another file, or `mayWait` 0 and another thread writes already).
WriteQueue* JoinWriteQueue(const char* path, QueuedEntry* entry, uint32_t mayWait,
                           uint32_t* leads);

// Waits until the entry leads, is settled by a batch, or its deadline passes
// while no batch has taken it. A QueuedTurn. In a child forked while the
// entry waited it waits for nobody of the parent: an entry that a batch of
// the parent had taken is timed out at once (the parent writes it), one
// still waiting is the child's to write alone.
uint32_t AwaitTurn(WriteQueue* queue, QueuedEntry* entry);

// The leader, holding the header lock: takes up to `capacity` waiting
// entries, oldest first, into `batch`. Entries whose deadline has passed
// are let go as timed out instead. A queue that is no longer this
// process's (see PassLead) gives none; so do the calls below, which then
// do nothing.
uint32_t TakeWaitingEntries(WriteQueue* queue, QueuedEntry** batch, uint32_t capacity);

// A leader about to write: waits, for at most half the time the file's
// last batch took, until as many entries as that batch held are queued
// behind it. The threads of a batch just settled are on their way back
// with their next entries; without the wait the next batch would take the
// quickest of them and leave the others for the one after.
void AwaitFollowers(WriteQueue* queue);

// What the batch just written held and took, for the next one's wait.
void NoteBatch(WriteQueue* queue, uint32_t entries, uint64_t microseconds);

// Puts entries of a batch that stopped early back at the front of the
// queue, in their order, for the next batch.
void ReturnEntries(WriteQueue* queue, QueuedEntry** entries, uint32_t count);

// Wakes the threads of the entries a batch has settled. Those still yielding
// in their wait are woken by the caller; of those asleep the caller wakes
// two, and each woken thread two more, so that the last is awake after a
// few wakes rather than after all of them.
void WakeWritten(QueuedEntry** entries, uint32_t count);

// The leader is done: the oldest waiting entry leads next, or nobody does.
// 0 when the queue is no longer this process's: a fork made this a child
// while its thread led, and the batch's other entries, like the queue,
// belong to threads of the parent, which are not to be woken here.
uint32_t PassLead(WriteQueue* queue);

#endif  // SLOTLOG_LOGFILE_WRITE_QUEUE_H
