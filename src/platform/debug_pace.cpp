#include "platform/debug_pace.h"

#include <atomic>

#include "platform/platform.h"

namespace {

// The allowance grows by this part of the time that passes.
const uint64_t kTimeShare = 10;

std::atomic<uint64_t> g_lastUs{0};        // the last send's start; 0: none yet
std::atomic<int64_t> g_allowanceUs{0};    // what the writers may still wait
std::atomic<bool> g_behind{false};        // a string was dropped; none got through since
std::atomic<uint32_t> g_missed{0};        // dropped strings not yet reported

void Credit(int64_t us, int64_t mostUs) {
    if (us == 0) return;
    int64_t have = g_allowanceUs.load(std::memory_order_relaxed);
    int64_t next;
    do {
        next = have + us < mostUs ? have + us : mostUs;
    } while (!g_allowanceUs.compare_exchange_weak(have, next, std::memory_order_relaxed));
}

// What the writers may wait now, at most `mostUs`. Writers that wait at
// once all see it; what they waited is paid afterwards, so that a debt
// keeps every writer from waiting until time has paid it off.
uint64_t Available(int64_t mostUs) {
    int64_t have = g_allowanceUs.load(std::memory_order_relaxed);
    if (have <= 0) return 0;
    return static_cast<uint64_t>(have < mostUs ? have : mostUs);
}

void Pay(const DebugPaceTurn* turn, uint64_t nowUs) {
    if (turn->waitUs == 0) return;  // it did not wait
    int64_t waited = nowUs > turn->startUs ? static_cast<int64_t>(nowUs - turn->startUs) : 0;
    Credit(-waited, static_cast<int64_t>(turn->mostUs));
}

// The process's turn at the channel: the thread that holds it, and the
// threads waiting for it in order, each on its own stack. The list is
// guarded by a spin lock held for a few pointer moves.
struct TurnWaiter {
    TurnWaiter* next = nullptr;
    uint32_t given = 0;                 // the turn is its
    std::atomic<uint32_t> released{0};  // the giver is done with it
    PlatformWake wake;
    TurnWaiter() { PlatformWakeInit(&wake); }
    ~TurnWaiter() { PlatformWakeDestroy(&wake); }
    TurnWaiter(const TurnWaiter&) = delete;
    TurnWaiter& operator=(const TurnWaiter&) = delete;
};

std::atomic<bool> g_turnListLock{false};
uint32_t g_turnHeld = 0;
TurnWaiter* g_turnFirst = nullptr;
TurnWaiter* g_turnLast = nullptr;
std::atomic<uint32_t> g_turnHolder{0};  // its thread's id

// How long a string may wait for its turn, in the platform's most waits:
// each sibling ahead of it waits at most one, and once the viewer is
// behind none waits at all.
const uint64_t kTurnWaits = 2;

void LockTurnList() {
    while (g_turnListLock.exchange(true, std::memory_order_acquire)) PlatformYield();
}

void UnlockTurnList() { g_turnListLock.store(false, std::memory_order_release); }

void Unlink(TurnWaiter* waiter) {
    TurnWaiter** at = &g_turnFirst;
    TurnWaiter* before = nullptr;
    while (*at != nullptr && *at != waiter) {
        before = *at;
        at = &(*at)->next;
    }
    if (*at == nullptr) return;
    *at = waiter->next;
    if (g_turnLast == waiter) g_turnLast = before;
}

// 1 once the turn is the caller's, 0 when `deadlineUs` passed first. A
// signal handler on the thread that holds the turn goes on without it.
uint32_t EnterTurn(uint64_t deadlineUs, uint32_t* held) {
    const uint32_t self = PlatformThreadId();
    const uint32_t generation = PlatformForkGeneration();
    *held = 0;
    if (g_turnHolder.load(std::memory_order_relaxed) == self) return 1;
    TurnWaiter waiter;
    LockTurnList();
    if (g_turnHeld == 0) {
        g_turnHeld = 1;
        UnlockTurnList();
    } else {
        if (g_turnLast != nullptr) g_turnLast->next = &waiter;
        else g_turnFirst = &waiter;
        g_turnLast = &waiter;
        UnlockTurnList();
        if (!PlatformWakeWait(&waiter.wake, deadlineUs)) {
            LockTurnList();
            bool given = waiter.given != 0;
            if (!given) Unlink(&waiter);
            UnlockTurnList();
            if (!given) return 0;
        }
        // The giver lets go of the waiter within moments, unless a signal
        // handler forked meanwhile: the giver is then the parent's.
        while (waiter.released.load(std::memory_order_acquire) == 0 &&
               PlatformForkGeneration() == generation) {
            PlatformYield();
        }
    }
    g_turnHolder.store(self, std::memory_order_relaxed);
    *held = 1;
    return 1;
}

void LeaveTurn(uint32_t held) {
    if (held == 0) return;
    g_turnHolder.store(0, std::memory_order_relaxed);
    LockTurnList();
    TurnWaiter* next = g_turnFirst;
    if (next != nullptr) {
        g_turnFirst = next->next;
        if (g_turnFirst == nullptr) g_turnLast = nullptr;
        next->given = 1;
    } else {
        g_turnHeld = 0;
    }
    UnlockTurnList();
    if (next == nullptr) return;
    PlatformWakeRaise(&next->wake);
    next->released.store(1, std::memory_order_release);
}

}  // namespace

namespace {

// A send's start: the time since the last one credited, and the count to
// tell taken.
void StartSend(DebugPaceTurn* turn, uint64_t mostUs) {
    const uint64_t nowUs = PlatformMonotonicMicroseconds();
    const int64_t most = static_cast<int64_t>(mostUs);
    uint64_t previous = g_lastUs.exchange(nowUs, std::memory_order_relaxed);
    if (previous == 0) {
        Credit(most, most);  // the process's first string finds it full
    } else if (nowUs > previous) {
        Credit(static_cast<int64_t>((nowUs - previous) / kTimeShare), most);
    }
    turn->startUs = nowUs;
    turn->mostUs = mostUs;
    turn->missed = g_missed.exchange(0, std::memory_order_relaxed);
}

}  // namespace

uint32_t DebugPaceBegin(DebugPaceTurn* turn, uint64_t mostUs) {
    const uint64_t begin = PlatformMonotonicMicroseconds();
    if (!EnterTurn(begin + kTurnWaits * mostUs, &turn->held)) {
        g_missed.fetch_add(1, std::memory_order_relaxed);
        g_behind.store(true, std::memory_order_relaxed);
        return 0;
    }
    StartSend(turn, mostUs);
    turn->waitUs = g_behind.load(std::memory_order_relaxed)
                       ? 0
                       : Available(static_cast<int64_t>(mostUs));
    return 1;
}

uint32_t DebugPaceLastCount(DebugPaceTurn* turn, uint64_t mostUs) {
    turn->held = 0;
    if (g_missed.load(std::memory_order_relaxed) == 0) return 0;
    StartSend(turn, mostUs);
    // Behind or not: nothing after it would carry the count.
    turn->waitUs = Available(static_cast<int64_t>(mostUs));
    return turn->missed != 0 ? 1 : 0;
}

void DebugPaceTold(DebugPaceTurn* turn, uint64_t nowUs) {
    turn->missed = 0;
    // The viewer took a string again: the one after it may wait, as much as
    // the allowance holds (the viewer may have to hand the channel back
    // first).
    g_behind.store(false, std::memory_order_relaxed);
    uint64_t spent = nowUs > turn->startUs ? nowUs - turn->startUs : 0;
    uint64_t more = Available(static_cast<int64_t>(turn->mostUs));
    if (turn->waitUs < spent + more) turn->waitUs = spent + more;
}

void DebugPaceSent(const DebugPaceTurn* turn, uint64_t nowUs) {
    g_behind.store(false, std::memory_order_relaxed);
    Pay(turn, nowUs);
    LeaveTurn(turn->held);
}

void DebugPaceDropped(const DebugPaceTurn* turn, uint64_t nowUs) {
    g_missed.fetch_add(turn->missed + 1, std::memory_order_relaxed);
    g_behind.store(true, std::memory_order_relaxed);
    Pay(turn, nowUs);
    LeaveTurn(turn->held);
}

void DebugPaceUndelivered(const DebugPaceTurn* turn, uint64_t nowUs) {
    if (turn->missed != 0) g_missed.fetch_add(turn->missed, std::memory_order_relaxed);
    Pay(turn, nowUs);
    LeaveTurn(turn->held);
}

void DebugPaceAfterFork(void) {
    g_turnListLock.store(false, std::memory_order_relaxed);
    g_turnHeld = 0;
    g_turnFirst = g_turnLast = nullptr;
    g_turnHolder.store(0, std::memory_order_relaxed);
}
