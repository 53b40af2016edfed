// The lines that threads of this process have ready for one log file while
// another of its threads writes there. The thread that writes (the leader)
// takes the lines queued behind it into its batch once it holds the
// header lock, writes them with its own and wakes their threads; when it is
// done, the oldest line still waiting leads the next batch.
#ifndef SLOTLOG_LOGFILE_WRITE_QUEUE_H
#define SLOTLOG_LOGFILE_WRITE_QUEUE_H

#include <stdint.h>

#include <atomic>

#include "logfile/log_format.h"
#include "platform/platform.h"

enum : uint32_t {
    // Lines in one batch: one write of at most 32 slots (6,400 bytes) while
    // appending. A thread has one line in a batch at most, so the bound
    // holds back nothing below 32 threads on one file; it keeps the
    // leader's buffer on its stack small and its hold to one short write.
    SLOTLOG_BATCH_LINES = 32,
};

// What became of a queued line.
enum QueuedTurn : uint32_t {
    QUEUED_LEADS = 0,      // its thread writes the next batch
    QUEUED_WRITTEN = 1,    // a batch settled it: see result and written
    QUEUED_TIMED_OUT = 2,  // its Timeout ran out before a batch took it
};

// One line and its thread's place in the queue, on that thread's stack.
struct QueuedLine {
    const char* moduleName = nullptr;
    uint32_t moduleMaximum = 0;
    char line[SLOTLOG_LINE_CAPACITY];  // the 200-character line, terminated
    uint64_t deadline = 0;             // monotonic microseconds: the end of its Timeout

    // Set by the batch that settles the line.
    uint32_t result = 0;
    uint32_t reportResult = 0;  // the result is still to be reported
    uint32_t written = 0;       // on the disk: mirror it
    uint32_t separator = 0;     // its own step wrote the separator behind it

    // Microseconds its thread yields in a loop, watching `released`, before
    // it sleeps on `wake`: twice the time the file's last batch took, set
    // when it joins the queue.
    uint64_t spinFor = 0;

    // The queue's, under its lock.
    QueuedLine* next = nullptr;
    uint32_t waiting = 0;
    uint32_t taken = 0;  // a batch took it once; its wait is over for good

    // Waking: `turn` is set, then `wake` raised, once. The waker raises it
    // and then sets `released`: until then the line is not its own
    // thread's to leave (the waker may still be inside the raise).
    // `asleep` is set once its thread has stopped yielding and sleeps.
    uint32_t turn = QUEUED_LEADS;
    std::atomic<uint32_t> released{0};
    std::atomic<uint32_t> asleep{0};
    QueuedLine* wakeAfter[2] = {nullptr, nullptr};  // settled lines it wakes in turn
    PlatformWake wake;

    QueuedLine() { PlatformWakeInit(&wake); }
    ~QueuedLine() { PlatformWakeDestroy(&wake); }
    QueuedLine(const QueuedLine&) = delete;
    QueuedLine& operator=(const QueuedLine&) = delete;
};

struct WriteQueue;

// Joins the queue of the log file at `path`. Gives the queue and sets
// *leads to 1 when the caller writes the batch, or 0 when it waits in the
// queue; gives null when the line is to be written alone (no path, no room
// for another file, or `mayWait` 0 and another thread writes already).
WriteQueue* JoinWriteQueue(const char* path, QueuedLine* line, uint32_t mayWait,
                           uint32_t* leads);

// Waits until the line leads, is settled by a batch, or its deadline passes
// while no batch has taken it. A QueuedTurn.
uint32_t AwaitTurn(WriteQueue* queue, QueuedLine* line);

// The leader, holding the header lock: takes up to `capacity` waiting lines,
// oldest first, into `batch`. Lines whose deadline has passed are let go as
// timed out instead.
uint32_t TakeWaitingLines(WriteQueue* queue, QueuedLine** batch, uint32_t capacity);

// A leader about to write: waits, for at most half the time the file's
// last batch took, until as many lines as that batch held are queued
// behind it. The threads of a batch just settled are on their way back
// with their next lines; without the wait the next batch would take the
// quickest of them and leave the others for the one after.
void AwaitFollowers(WriteQueue* queue);

// What the batch just written held and took, for the next one's wait.
void NoteBatch(WriteQueue* queue, uint32_t lines, uint64_t microseconds);

// Puts lines of a batch that stopped early back at the front of the queue,
// in their order, for the next batch.
void ReturnLines(WriteQueue* queue, QueuedLine** lines, uint32_t count);

// Wakes the threads of the lines a batch has settled. Those still yielding
// in their wait are woken by the caller; of those asleep the caller wakes
// two, and each woken thread two more, so that the last is awake after a
// few wakes rather than after all of them.
void WakeWritten(QueuedLine** lines, uint32_t count);

// The leader is done: the oldest waiting line leads next, or nobody does.
void PassLead(WriteQueue* queue);

#endif  // SLOTLOG_LOGFILE_WRITE_QUEUE_H
