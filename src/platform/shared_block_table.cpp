#include "platform/shared_block_table.h"

#include <atomic>

namespace {

const unsigned kBlocks = 16;

enum : uint32_t {
    ENTRY_FREE = 0,
    ENTRY_FILLING = 1,    // claimed, its fields being set
    ENTRY_KEPT = 2,       // found by its key
    ENTRY_RELEASING = 3,  // taken back by a thread that makes room
};

// A holder counts itself in `users` and then looks at `state`; a thread that
// makes room sets `state` and then looks at `users`. Both in one total order
// (sequentially consistent), so that at least one of them sees the other:
// a block is never released while a holder uses it.
struct Entry {
    std::atomic<uint32_t> state{ENTRY_FREE};
    std::atomic<uint32_t> users{0};
    std::atomic<uint64_t> lastUse{0};
    std::atomic<uint64_t> volume{0}, index{0};
    std::atomic<void*> memory{nullptr};
    std::atomic<void*> handle{nullptr};
};
Entry g_entries[kBlocks];
std::atomic<uint64_t> g_uses{0};

bool HoldsKey(const Entry& entry, const SharedBlockKey& key) {
    return entry.volume.load(std::memory_order_relaxed) == key.volume &&
           entry.index.load(std::memory_order_relaxed) == key.index;
}

// Frees the entry used longest ago that nobody holds; 0 when every one is held.
int MakeRoom(SharedBlockRelease release) {
    for (;;) {
        Entry* oldest = nullptr;
        for (Entry& entry : g_entries) {
            if (entry.state.load() != ENTRY_KEPT || entry.users.load() != 0) continue;
            if (oldest == nullptr || entry.lastUse.load(std::memory_order_relaxed) <
                                         oldest->lastUse.load(std::memory_order_relaxed)) {
                oldest = &entry;
            }
        }
        if (oldest == nullptr) return 0;
        uint32_t kept = ENTRY_KEPT;
        if (!oldest->state.compare_exchange_strong(kept, ENTRY_RELEASING)) continue;
        if (oldest->users.load() != 0) {
            oldest->state.store(ENTRY_KEPT);  // a holder came meanwhile
            continue;
        }
        release(oldest->memory.load(std::memory_order_relaxed),
                oldest->handle.load(std::memory_order_relaxed));
        oldest->memory.store(nullptr, std::memory_order_relaxed);
        oldest->handle.store(nullptr, std::memory_order_relaxed);
        oldest->state.store(ENTRY_FREE);
        return 1;
    }
}

int Claim(const SharedBlockKey& key, void* memory, void* handle) {
    for (Entry& entry : g_entries) {
        uint32_t free = ENTRY_FREE;
        if (!entry.state.compare_exchange_strong(free, ENTRY_FILLING)) continue;
        entry.volume.store(key.volume, std::memory_order_relaxed);
        entry.index.store(key.index, std::memory_order_relaxed);
        entry.memory.store(memory, std::memory_order_relaxed);
        entry.handle.store(handle, std::memory_order_relaxed);
        entry.lastUse.store(g_uses.fetch_add(1, std::memory_order_relaxed) + 1,
                            std::memory_order_relaxed);
        // Added to, not set: a holder that looked at the entry before it was
        // freed may still be taking its count back.
        entry.users.fetch_add(1);
        entry.state.store(ENTRY_KEPT);
        return 1;
    }
    return 0;
}

}  // namespace

void* HoldSharedBlock(const SharedBlockKey& key) {
    for (Entry& entry : g_entries) {
        if (entry.state.load() != ENTRY_KEPT || !HoldsKey(entry, key)) continue;
        entry.users.fetch_add(1);
        if (entry.state.load() == ENTRY_KEPT && HoldsKey(entry, key)) {
            entry.lastUse.store(g_uses.fetch_add(1, std::memory_order_relaxed) + 1,
                                std::memory_order_relaxed);
            return entry.memory.load(std::memory_order_relaxed);
        }
        entry.users.fetch_sub(1);
    }
    return nullptr;
}

int KeepSharedBlock(const SharedBlockKey& key, void* memory, void* handle,
                    SharedBlockRelease release) {
    for (;;) {
        if (Claim(key, memory, handle)) return 1;
        if (!MakeRoom(release)) return 0;
    }
}

void LetGoSharedBlock(void* memory) {
    if (memory == nullptr) return;
    for (Entry& entry : g_entries) {
        if (entry.memory.load(std::memory_order_relaxed) == memory &&
            entry.users.load(std::memory_order_relaxed) != 0) {
            entry.users.fetch_sub(1);
            return;
        }
    }
}

void ReleaseSharedBlocks(SharedBlockRelease release) {
    for (Entry& entry : g_entries) {
        if (entry.state.load() != ENTRY_KEPT) continue;
        release(entry.memory.load(std::memory_order_relaxed),
                entry.handle.load(std::memory_order_relaxed));
        entry.memory.store(nullptr, std::memory_order_relaxed);
        entry.handle.store(nullptr, std::memory_order_relaxed);
        entry.users.store(0);
        entry.state.store(ENTRY_FREE);
    }
}
