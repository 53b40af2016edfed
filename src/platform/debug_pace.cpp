#include "platform/debug_pace.h"

#include <atomic>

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

}  // namespace

void DebugPaceBegin(DebugPaceTurn* turn, uint64_t nowUs, uint64_t mostUs) {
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
    turn->waitUs = g_behind.load(std::memory_order_relaxed) ? 0 : Available(most);
}

void DebugPaceSent(const DebugPaceTurn* turn, uint64_t nowUs) {
    g_behind.store(false, std::memory_order_relaxed);
    Pay(turn, nowUs);
}

void DebugPaceDropped(const DebugPaceTurn* turn, uint64_t nowUs) {
    g_missed.fetch_add(turn->missed + 1, std::memory_order_relaxed);
    g_behind.store(true, std::memory_order_relaxed);
    Pay(turn, nowUs);
}

void DebugPaceUndelivered(const DebugPaceTurn* turn, uint64_t nowUs) {
    if (turn->missed != 0) g_missed.fetch_add(turn->missed, std::memory_order_relaxed);
    Pay(turn, nowUs);
}
