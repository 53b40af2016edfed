#include "logfile/shared_sync.h"

#include <atomic>

namespace {

// The block's words. Tickets wrap round; they are compared by difference.
struct SyncBlock {
    std::atomic<uint32_t> written;   // tickets given
    std::atomic<uint32_t> synced;    // the highest ticket a completed sync served
    std::atomic<uint32_t> covering;  // the highest ticket a sync under way serves
    std::atomic<uint32_t> lastSyncUs;  // how long the last sync took
};
static_assert(sizeof(SyncBlock) <= PLATFORM_SHARED_BLOCK_SIZE, "the shared block is too small");
static_assert(std::atomic<uint32_t>::is_always_lock_free,
              "the counts are shared between processes: no lock may stand behind them");

// The longest a writer waits for the sync under way that serves it before
// it syncs itself (that writer may have been killed in the middle): this
// many times the last sync, and at least kLeastWaitUs.
const uint64_t kWaitSyncs = 4;
const uint64_t kLeastWaitUs = 2000;

SyncBlock* BlockOf(void* block) { return static_cast<SyncBlock*>(block); }

bool Served(uint32_t done, uint32_t ticket) { return static_cast<int32_t>(done - ticket) >= 0; }

void Raise(std::atomic<uint32_t>* count, uint32_t upTo) {
    uint32_t now = count->load();
    while (!Served(now, upTo) && !count->compare_exchange_weak(now, upTo)) {
    }
}

// A sync for every ticket given so far: those it will serve are made known
// before it begins, so that their writers wait for it rather than sync too.
uint32_t SyncForAll(PlatformFile file, SyncBlock* block) {
    uint32_t upTo = block->written.load();
    Raise(&block->covering, upTo);
    uint64_t start = PlatformMonotonicMicroseconds();
    if (!PlatformFileSync(file)) return 0;
    uint64_t took = PlatformMonotonicMicroseconds() - start;
    block->lastSyncUs.store(took > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(took));
    Raise(&block->synced, upTo);
    return 1;
}

}  // namespace

void TakeSyncTicket(PlatformFile file, SyncTicket* ticket) {
    ticket->block = PlatformFileSharedBlock(file);
    ticket->number = 0;
    if (ticket->block != nullptr) ticket->number = BlockOf(ticket->block)->written.fetch_add(1) + 1;
}

uint32_t SyncToTicket(PlatformFile file, const SyncTicket* ticket) {
    if (ticket->block == nullptr) return PlatformFileSync(file) ? 1 : 0;
    SyncBlock* block = BlockOf(ticket->block);
    // A sync under way that began before these writes does not serve them:
    // the writer syncs at once, beside it, and the system serves both
    // together. One that began after them does: the writer waits for it.
    if (!Served(block->covering.load(), ticket->number)) return SyncForAll(file, block);
    const uint64_t start = PlatformMonotonicMicroseconds();
    uint64_t patienceUs = kWaitSyncs * block->lastSyncUs.load();
    if (patienceUs < kLeastWaitUs) patienceUs = kLeastWaitUs;
    while (!Served(block->synced.load(), ticket->number)) {
        if (PlatformMonotonicMicroseconds() - start > patienceUs) return SyncForAll(file, block);
        PlatformYield();
    }
    return 1;
}
