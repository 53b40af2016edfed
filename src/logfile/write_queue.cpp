#include "logfile/write_queue.h"

#include <string.h>

#include <atomic>

#include "frame/registry.h"
#include "platform/platform.h"

// One queue for each log file that threads of this process write; a queue
// that nobody leads serves another file when it is needed.
struct WriteQueue {
    uint32_t owner;  // the fork generation of the process that uses it; any other: free
    uint32_t leading;
    QueuedEntry* head;
    QueuedEntry* tail;
    std::atomic<uint32_t> waitingEntries;  // changed under the queues' lock
    uint32_t lastEntries;  // in the last batch
    uint64_t lastMicroseconds;
    char path[SLOTLOG_NAME_CAPACITY + 1];
};

namespace {

const uint32_t kQueues = 16;

WriteQueue g_queues[kQueues];

// The queues' lock: the fork generation of the process whose thread holds
// it, 0 when free. It is held for a few pointer moves only. A value of
// another generation was left by a thread of a process this one was forked
// from, which the child does not have: the child takes the lock over, and
// the queues that process owned count as free, with every entry of its
// threads in them. Generations, unlike process ids, never repeat down a
// line of forks, so a grandchild whose id is that of a parent that ended
// still takes nothing of that parent's for its own.
std::atomic<uint32_t> g_holder{0};

// How often a thread that waits for its turn looks whether a fork made this
// a child, in which nobody would wake it.
const uint64_t kForkLookUs = 100 * 1000;

uint32_t EnterQueues() {
    for (;;) {
        // Asked each time round: a signal handler that forks while this
        // thread waits for a thread of the parent makes it the child's, and
        // the holder it waited for is then one to take over.
        const uint32_t self = PlatformForkGeneration();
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

bool Forked(const QueuedEntry* entry) { return PlatformForkGeneration() != entry->generation; }

uint32_t Expired(const QueuedEntry* entry, uint64_t now) {
    return entry->taken == 0 && now > entry->deadline ? 1 : 0;
}

// The oldest waiting entry, off the queue.
QueuedEntry* PopWaiting(WriteQueue* queue) {
    QueuedEntry* entry = queue->head;
    if (entry == nullptr) return nullptr;
    queue->head = entry->next;
    if (queue->head == nullptr) queue->tail = nullptr;
    entry->next = nullptr;
    entry->waiting = 0;
    --queue->waitingEntries;
    return entry;
}

void Unlink(WriteQueue* queue, QueuedEntry* entry) {
    QueuedEntry** at = &queue->head;
    QueuedEntry* before = nullptr;
    while (*at != nullptr && *at != entry) {
        before = *at;
        at = &(*at)->next;
    }
    if (*at == nullptr) return;
    *at = entry->next;
    if (queue->tail == entry) queue->tail = before;
    entry->next = nullptr;
    entry->waiting = 0;
    --queue->waitingEntries;
}

// After this the waker touches nothing of the entry: its thread may return.
void Wake(QueuedEntry* entry, uint32_t turn) {
    entry->turn = turn;
    PlatformWakeRaise(&entry->wake);
    entry->released.store(1, std::memory_order_release);
}

// The woken thread's side: the waker is done with the entry within moments.
// A settled entry then wakes the entries its waker left to it.
uint32_t TurnOnceReleased(QueuedEntry* entry) {
    while (entry->released.load(std::memory_order_acquire) == 0) {
        // Raised just before a fork: the turn holds, and the waker, a thread
        // of the parent, touches nothing of the child's.
        if (Forked(entry)) return entry->turn == QUEUED_LEADS ? QUEUED_ALONE : entry->turn;
        PlatformYield();
    }
    if (Forked(entry)) return entry->turn == QUEUED_LEADS ? QUEUED_ALONE : entry->turn;
    if (entry->turn == QUEUED_WRITTEN) {
        for (QueuedEntry* next : entry->wakeAfter) {
            if (next != nullptr) Wake(next, QUEUED_WRITTEN);
        }
    }
    return entry->turn;
}

// An entry's batch is written within about the time the file's last batch
// took, and the next batch waits for its thread to come back with its next
// entry. A thread that sleeps takes the scheduler's while to run once woken,
// so it first yields in a loop for a bounded time. `released` is set after
// the wake-up is raised, so once it is seen the wait gives the turn at once.
void SpinForWake(QueuedEntry* entry, uint64_t until) {
    while (entry->released.load(std::memory_order_acquire) == 0 &&
           PlatformMonotonicMicroseconds() < until) {
        PlatformYield();
    }
}

// Waits for the entry's wake-up until `deadline` (0: none), looking now and
// then whether a fork made this a child: 1 when raised, 0 when the
// deadline passed or a fork came.
int WaitForWake(QueuedEntry* entry, uint64_t deadline) {
    for (;;) {
        uint64_t until = PlatformMonotonicMicroseconds() + kForkLookUs;
        if (deadline != 0 && deadline < until) until = deadline;
        if (PlatformWakeWait(&entry->wake, until)) return 1;
        if (Forked(entry)) return 0;
        if (deadline != 0 && PlatformMonotonicMicroseconds() >= deadline) return 0;
    }
}

// In a child forked while the entry waited, once its wait is over: an entry
// a batch of the parent took is the parent's to write, and fails here; one
// that no batch took yet the child writes itself.
uint32_t TurnInChild(QueuedEntry* entry) {
    EnterQueues();
    uint32_t taken = entry->taken;
    LeaveQueues();
    return taken != 0 ? QUEUED_TIMED_OUT : QUEUED_ALONE;
}

// Lines that a walk of the queue let go as timed out, woken once the lock
// is left.
struct Expiries {
    QueuedEntry* entries[SLOTLOG_BATCH_ENTRIES];
    uint32_t count = 0;
    uint32_t Take(QueuedEntry* entry) {
        if (count == SLOTLOG_BATCH_ENTRIES) return 0;
        entries[count++] = entry;
        return 1;
    }
    void WakeAll() {
        for (uint32_t i = 0; i < count; ++i) Wake(entries[i], QUEUED_TIMED_OUT);
    }
};

}  // namespace

WriteQueue* JoinWriteQueue(const char* path, QueuedEntry* entry, uint32_t mayWait,
                           uint32_t* leads) {
    *leads = 1;
    if (path == nullptr) return nullptr;
    size_t length = strnlen(path, SLOTLOG_NAME_CAPACITY + 1);
    if (length > SLOTLOG_NAME_CAPACITY) return nullptr;
    const uint32_t self = EnterQueues();
    entry->generation = self;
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
        queue->waitingEntries = 0;
        queue->lastEntries = 0;
        queue->lastMicroseconds = 0;
        memcpy(queue->path, path, length + 1);
    }
    if (queue != nullptr) {
        if (queue->leading == 0) {
            queue->leading = 1;
        } else if (mayWait != 0) {
            *leads = 0;
            entry->waiting = 1;
            entry->spinFor = 2 * queue->lastMicroseconds;
            if (queue->tail != nullptr) queue->tail->next = entry;
            else queue->head = entry;
            queue->tail = entry;
            ++queue->waitingEntries;
        } else {
            queue = nullptr;
        }
    }
    LeaveQueues();
    return queue;
}

uint32_t AwaitTurn(WriteQueue* queue, QueuedEntry* entry) {
    const uint64_t spinUntil = PlatformMonotonicMicroseconds() + entry->spinFor;
    SpinForWake(entry, spinUntil < entry->deadline ? spinUntil : entry->deadline);
    entry->asleep.store(1, std::memory_order_release);
    if (WaitForWake(entry, entry->deadline == 0 ? 1 : entry->deadline)) {
        return TurnOnceReleased(entry);
    }
    if (Forked(entry)) return TurnInChild(entry);
    // Its time is up: it leaves the queue unless a batch has taken it (or
    // it leads by now), and then its waker is on the way.
    EnterQueues();
    uint32_t leaves = entry->waiting != 0 && entry->taken == 0;
    if (leaves) Unlink(queue, entry);
    LeaveQueues();
    if (leaves) return QUEUED_TIMED_OUT;
    if (!WaitForWake(entry, 0)) return TurnInChild(entry);
    return TurnOnceReleased(entry);
}

uint32_t TakeWaitingEntries(WriteQueue* queue, QueuedEntry** batch, uint32_t capacity) {
    Expiries expired;
    uint32_t count = 0;
    const uint32_t self = EnterQueues();
    const uint64_t now = PlatformMonotonicMicroseconds();
    while (queue->owner == self && count < capacity && queue->head != nullptr) {
        if (Expired(queue->head, now) && expired.Take(queue->head)) {
            PopWaiting(queue);
            continue;
        }
        QueuedEntry* entry = PopWaiting(queue);
        entry->taken = 1;
        batch[count++] = entry;
    }
    LeaveQueues();
    expired.WakeAll();
    return count;
}

void ReturnEntries(WriteQueue* queue, QueuedEntry** entries, uint32_t count) {
    if (count == 0) return;
    if (EnterQueues() != queue->owner) {
        LeaveQueues();
        return;
    }
    for (uint32_t i = 0; i + 1 < count; ++i) entries[i]->next = entries[i + 1];
    entries[count - 1]->next = queue->head;
    if (queue->head == nullptr) queue->tail = entries[count - 1];
    queue->head = entries[0];
    for (uint32_t i = 0; i < count; ++i) entries[i]->waiting = 1;
    queue->waitingEntries += count;
    LeaveQueues();
}

void AwaitFollowers(WriteQueue* queue) {
    uint32_t ours = EnterQueues() == queue->owner;
    uint32_t expected = ours ? queue->lastEntries : 0;
    uint64_t limit = queue->lastMicroseconds / 2;
    LeaveQueues();
    if (expected < 2) return;
    // The count is watched without the queues' lock, which the threads on
    // their way back need to join.
    const uint64_t start = PlatformMonotonicMicroseconds();
    while (queue->waitingEntries.load(std::memory_order_relaxed) + 1 < expected &&
           PlatformMonotonicMicroseconds() - start < limit) {
        PlatformYield();
    }
}

void NoteBatch(WriteQueue* queue, uint32_t entries, uint64_t microseconds) {
    if (EnterQueues() == queue->owner) {
        queue->lastEntries = entries;
        queue->lastMicroseconds = microseconds;
    }
    LeaveQueues();
}

void WakeWritten(QueuedEntry** entries, uint32_t count) {
    // A thread that still yields sees its raise at once, and the raise
    // costs no system call: those are woken here, in one go. Waking one
    // that sleeps takes a call and then the scheduler's while, so those
    // wake each other in a tree.
    QueuedEntry* yielding[SLOTLOG_BATCH_ENTRIES];
    QueuedEntry* asleep[SLOTLOG_BATCH_ENTRIES];
    uint32_t yieldingCount = 0, asleepCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        QueuedEntry* entry = entries[i];
        entry->wakeAfter[0] = entry->wakeAfter[1] = nullptr;
        if (entry->asleep.load(std::memory_order_acquire) != 0) asleep[asleepCount++] = entry;
        else yielding[yieldingCount++] = entry;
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

uint32_t PassLead(WriteQueue* queue) {
    Expiries expired;
    QueuedEntry* next = nullptr;
    if (EnterQueues() != queue->owner) {
        LeaveQueues();
        return 0;
    }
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
    return 1;
}
