#include "logfile/write_queue.h"

#include <string.h>

#include <atomic>

#include "frame/registry.h"
#include "platform/platform.h"

// One queue for each log file that threads of this process write; a queue
// that nobody leads serves another file when it is needed.
struct WriteQueue {
    uint32_t owner;  // the process that uses it; any other value: free
    uint32_t leading;
    QueuedLine* head;
    QueuedLine* tail;
    std::atomic<uint32_t> waitingLines;  // changed under the queues' lock
    uint32_t lastLines;  // in the last batch
    uint64_t lastMicroseconds;
    char path[SLOTLOG_NAME_CAPACITY + 1];
};

namespace {

const uint32_t kQueues = 16;

WriteQueue g_queues[kQueues];

// The queues' lock: the id of the process whose thread holds it, 0 when
// free. It is held for a few pointer moves only. A value of another process
// was left by a thread of the process this one was forked from, which the
// child does not have: the child takes the lock over, and the queues that
// process owned count as free.
std::atomic<uint32_t> g_holder{0};

uint32_t EnterQueues() {
    const uint32_t self = PlatformProcessId();
    for (;;) {
        uint32_t holder = g_holder.load(std::memory_order_relaxed);
        if (holder != self &&
            g_holder.compare_exchange_weak(holder, self, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
            return self;
        }
        if (holder == self) PlatformYield();
    }
}

void LeaveQueues() { g_holder.store(0, std::memory_order_release); }

uint32_t Expired(const QueuedLine* line, uint64_t now) {
    return line->taken == 0 && now > line->deadline ? 1 : 0;
}

// The oldest waiting line, off the queue.
QueuedLine* PopWaiting(WriteQueue* queue) {
    QueuedLine* line = queue->head;
    if (line == nullptr) return nullptr;
    queue->head = line->next;
    if (queue->head == nullptr) queue->tail = nullptr;
    line->next = nullptr;
    line->waiting = 0;
    --queue->waitingLines;
    return line;
}

void Unlink(WriteQueue* queue, QueuedLine* line) {
    QueuedLine** at = &queue->head;
    QueuedLine* before = nullptr;
    while (*at != nullptr && *at != line) {
        before = *at;
        at = &(*at)->next;
    }
    if (*at == nullptr) return;
    *at = line->next;
    if (queue->tail == line) queue->tail = before;
    line->next = nullptr;
    line->waiting = 0;
    --queue->waitingLines;
}

// After this the waker touches nothing of the line: its thread may return.
void Wake(QueuedLine* line, uint32_t turn) {
    line->turn = turn;
    PlatformWakeRaise(&line->wake);
    line->released.store(1, std::memory_order_release);
}

// The woken thread's side: the waker is done with the line within moments.
// A settled line then wakes the lines its waker left to it.
uint32_t TurnOnceReleased(QueuedLine* line) {
    while (line->released.load(std::memory_order_acquire) == 0) PlatformYield();
    if (line->turn == QUEUED_WRITTEN) {
        for (QueuedLine* next : line->wakeAfter) {
            if (next != nullptr) Wake(next, QUEUED_WRITTEN);
        }
    }
    return line->turn;
}

// A line's batch is written within about the time the file's last batch
// took, and the next batch waits for its thread to come back with its next
// line. A thread that sleeps takes the scheduler's while to run once woken,
// so it first yields in a loop for a bounded time. `released` is set after
// the wake-up is raised, so once it is seen the wait gives the turn at once.
void SpinForWake(QueuedLine* line, uint64_t until) {
    while (line->released.load(std::memory_order_acquire) == 0 &&
           PlatformMonotonicMicroseconds() < until) {
        PlatformYield();
    }
}

// Lines that a walk of the queue let go as timed out, woken once the lock
// is left.
struct Expiries {
    QueuedLine* lines[SLOTLOG_BATCH_LINES];
    uint32_t count = 0;
    uint32_t Take(QueuedLine* line) {
        if (count == SLOTLOG_BATCH_LINES) return 0;
        lines[count++] = line;
        return 1;
    }
    void WakeAll() {
        for (uint32_t i = 0; i < count; ++i) Wake(lines[i], QUEUED_TIMED_OUT);
    }
};

}  // namespace

WriteQueue* JoinWriteQueue(const char* path, QueuedLine* line, uint32_t mayWait,
                           uint32_t* leads) {
    *leads = 1;
    if (path == nullptr) return nullptr;
    size_t length = strnlen(path, SLOTLOG_NAME_CAPACITY + 1);
    if (length > SLOTLOG_NAME_CAPACITY) return nullptr;
    const uint32_t self = EnterQueues();
    WriteQueue* queue = nullptr;
    WriteQueue* free = nullptr;
    WriteQueue* idle = nullptr;
    for (uint32_t i = 0; i < kQueues && queue == nullptr; ++i) {
        WriteQueue* candidate = &g_queues[i];
        if (candidate->owner != self) {
            if (free == nullptr) free = candidate;
        } else if (strcmp(candidate->path, path) == 0) {
            queue = candidate;
        } else if (candidate->leading == 0 && idle == nullptr) {
            idle = candidate;
        }
    }
    if (queue == nullptr && (free != nullptr || idle != nullptr)) {
        queue = free != nullptr ? free : idle;
        queue->owner = self;
        queue->leading = 0;
        queue->head = queue->tail = nullptr;
        queue->waitingLines = 0;
        queue->lastLines = 0;
        queue->lastMicroseconds = 0;
        memcpy(queue->path, path, length + 1);
    }
    if (queue != nullptr) {
        if (queue->leading == 0) {
            queue->leading = 1;
        } else if (mayWait != 0) {
            *leads = 0;
            line->waiting = 1;
            line->spinFor = 2 * queue->lastMicroseconds;
            if (queue->tail != nullptr) queue->tail->next = line;
            else queue->head = line;
            queue->tail = line;
            ++queue->waitingLines;
        } else {
            queue = nullptr;
        }
    }
    LeaveQueues();
    return queue;
}

uint32_t AwaitTurn(WriteQueue* queue, QueuedLine* line) {
    const uint64_t spinUntil = PlatformMonotonicMicroseconds() + line->spinFor;
    SpinForWake(line, spinUntil < line->deadline ? spinUntil : line->deadline);
    line->asleep.store(1, std::memory_order_release);
    if (PlatformWakeWait(&line->wake, line->deadline == 0 ? 1 : line->deadline)) {
        return TurnOnceReleased(line);
    }
    // Its time is up: it leaves the queue unless a batch has taken it (or
    // it leads by now), and then its waker is on the way.
    EnterQueues();
    uint32_t leaves = line->waiting != 0 && line->taken == 0;
    if (leaves) Unlink(queue, line);
    LeaveQueues();
    if (leaves) return QUEUED_TIMED_OUT;
    PlatformWakeWait(&line->wake, 0);
    return TurnOnceReleased(line);
}

uint32_t TakeWaitingLines(WriteQueue* queue, QueuedLine** batch, uint32_t capacity) {
    Expiries expired;
    uint32_t count = 0;
    EnterQueues();
    const uint64_t now = PlatformMonotonicMicroseconds();
    while (count < capacity && queue->head != nullptr) {
        if (Expired(queue->head, now) && expired.Take(queue->head)) {
            PopWaiting(queue);
            continue;
        }
        QueuedLine* line = PopWaiting(queue);
        line->taken = 1;
        batch[count++] = line;
    }
    LeaveQueues();
    expired.WakeAll();
    return count;
}

void ReturnLines(WriteQueue* queue, QueuedLine** lines, uint32_t count) {
    if (count == 0) return;
    EnterQueues();
    for (uint32_t i = 0; i + 1 < count; ++i) lines[i]->next = lines[i + 1];
    lines[count - 1]->next = queue->head;
    if (queue->head == nullptr) queue->tail = lines[count - 1];
    queue->head = lines[0];
    for (uint32_t i = 0; i < count; ++i) lines[i]->waiting = 1;
    queue->waitingLines += count;
    LeaveQueues();
}

void AwaitFollowers(WriteQueue* queue) {
    EnterQueues();
    uint32_t expected = queue->lastLines;
    uint64_t limit = queue->lastMicroseconds / 2;
    LeaveQueues();
    if (expected < 2) return;
    // The count is watched without the queues' lock, which the threads on
    // their way back need to join.
    const uint64_t start = PlatformMonotonicMicroseconds();
    while (queue->waitingLines.load(std::memory_order_relaxed) + 1 < expected &&
           PlatformMonotonicMicroseconds() - start < limit) {
        PlatformYield();
    }
}

void NoteBatch(WriteQueue* queue, uint32_t lines, uint64_t microseconds) {
    EnterQueues();
    queue->lastLines = lines;
    queue->lastMicroseconds = microseconds;
    LeaveQueues();
}

void WakeWritten(QueuedLine** lines, uint32_t count) {
    // A thread that still yields sees its raise at once, and the raise
    // costs no system call: those are woken here, in one go. Waking one
    // that sleeps takes a call and then the scheduler's while, so those
    // wake each other in a tree.
    QueuedLine* yielding[SLOTLOG_BATCH_LINES];
    QueuedLine* asleep[SLOTLOG_BATCH_LINES];
    uint32_t yieldingCount = 0, asleepCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        QueuedLine* line = lines[i];
        line->wakeAfter[0] = line->wakeAfter[1] = nullptr;
        if (line->asleep.load(std::memory_order_acquire) != 0) asleep[asleepCount++] = line;
        else yielding[yieldingCount++] = line;
    }
    for (uint32_t i = 0; i < asleepCount; ++i) {
        for (uint32_t j = 0; j < 2; ++j) {
            uint32_t next = 2 * i + 2 + j;
            asleep[i]->wakeAfter[j] = next < asleepCount ? asleep[next] : nullptr;
        }
    }
    for (uint32_t i = 0; i < yieldingCount; ++i) Wake(yielding[i], QUEUED_WRITTEN);
    for (uint32_t i = 0; i < asleepCount && i < 2; ++i) Wake(asleep[i], QUEUED_WRITTEN);
}

void PassLead(WriteQueue* queue) {
    Expiries expired;
    QueuedLine* next = nullptr;
    EnterQueues();
    const uint64_t now = PlatformMonotonicMicroseconds();
    while (next == nullptr && queue->head != nullptr) {
        if (Expired(queue->head, now) && expired.Take(queue->head)) {
            PopWaiting(queue);
            continue;
        }
        next = PopWaiting(queue);
    }
    if (next == nullptr) queue->leading = 0;
    LeaveQueues();
    expired.WakeAll();
    if (next != nullptr) Wake(next, QUEUED_LEADS);
}
