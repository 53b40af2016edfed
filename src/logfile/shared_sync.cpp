#include "logfile/shared_sync.h"

#include <atomic>

namespace {

// The block's words. Tickets wrap round; they are compared by difference.
struct SyncBlock {
    std::atomic<uint32_t> written;  // tickets given
    std::atomic<uint32_t> synced;   // the highest ticket a completed sync served
    // When the writer that syncs now began (milliseconds of the system's
    // monotonic clock, made odd), 0 when nobody does.
    std::atomic<uint32_t> syncingSince;
    std::atomic<uint32_t> lastSyncUs;  // how long the last sync took
};
static_assert(sizeof(SyncBlock) <= PLATFORM_SHARED_BLOCK_SIZE, "the shared block is too small");
static_assert(std::atomic<uint32_t>::is_always_lock_free,
              "the counts are shared between processes: no lock may stand behind them");

// A writer that has synced this long is taken for gone (killed in the
// middle), and another takes its turn.
const uint32_t kSyncerGoneMs = 1000;
// The longest a writer waits for others' syncs before it syncs itself:
// this many times the last sync, and at least kLeastWaitUs.
const uint64_t kWaitSyncs = 4;
const uint64_t kLeastWaitUs = 2000;

SyncBlock* BlockOf(void* block) { return static_cast<SyncBlock*>(block); }

bool Served(uint32_t done, uint32_t ticket) { return static_cast<int32_t>(done - ticket) >= 0; }

uint32_t NowStamp(uint64_t nowUs) { return static_cast<uint32_t>(nowUs / 1000) | 1u; }

void RaiseSynced(SyncBlock* block, uint32_t upTo) {
    uint32_t now = block->synced.load();
    while (!Served(now, upTo) && !block->synced.compare_exchange_weak(now, upTo)) {
    }
}

// A sync, in the caller's turn, for every ticket given so far.
uint32_t SyncForAll(PlatformFile file, SyncBlock* block) {
    uint32_t upTo = block->written.load();
    uint64_t start = PlatformMonotonicMicroseconds();
    if (!PlatformFileSync(file)) return 0;
    uint64_t took = PlatformMonotonicMicroseconds() - start;
    block->lastSyncUs.store(took > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(took));
    RaiseSynced(block, upTo);
    return 1;
}

}  // namespace

void TakeSyncTicket(PlatformFile file, const char* path, SyncTicket* ticket) {
    ticket->block = PlatformFileSharedBlock(file, path);
    ticket->number = 0;
    if (ticket->block != nullptr) ticket->number = BlockOf(ticket->block)->written.fetch_add(1) + 1;
}

namespace {

uint32_t SyncInTurn(PlatformFile file, SyncBlock* block, uint32_t number) {
    const uint64_t start = PlatformMonotonicMicroseconds();
    uint64_t patienceUs = kWaitSyncs * block->lastSyncUs.load();
    if (patienceUs < kLeastWaitUs) patienceUs = kLeastWaitUs;
    for (;;) {
        if (Served(block->synced.load(), number)) return 1;
        uint64_t now = PlatformMonotonicMicroseconds();
        uint32_t since = block->syncingSince.load();
        uint32_t stamp = NowStamp(now);
        if (since == 0 || stamp - since > kSyncerGoneMs) {
            const uint32_t generation = PlatformForkGeneration();
            if (!block->syncingSince.compare_exchange_strong(since, stamp)) continue;
            // The sync just ended may have served it while the turn was taken.
            uint32_t done = Served(block->synced.load(), number) ? 1 : SyncForAll(file, block);
            // Given back unless another writer took it for gone meanwhile.
            // A child of a fork from a signal handler in the middle of this
            // sync holds a copy of the turn only: the parent gives it back.
            if (PlatformForkGeneration() == generation) {
                block->syncingSince.compare_exchange_strong(stamp, 0);
            }
            return done;
        }
        // Another writer syncs: its sync may have begun before these writes,
        // and then the next one serves them. Syncs far slower than the last
        // ones are not waited for.
        if (now - start > patienceUs) return PlatformFileSync(file) ? 1 : 0;
        PlatformYield();
    }
}

}  // namespace

uint32_t SyncToTicket(PlatformFile file, const SyncTicket* ticket) {
    if (ticket->block == nullptr) return PlatformFileSync(file) ? 1 : 0;
    uint32_t done = SyncInTurn(file, BlockOf(ticket->block), ticket->number);
    PlatformReleaseSharedBlock(ticket->block);
    return done;
}
