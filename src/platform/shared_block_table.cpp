#include "platform/shared_block_table.h"

#include <atomic>

namespace {

const unsigned kBlocks = 16;

// An entry is claimed (1), filled, then published (2); readers look only
// at published ones.
struct Entry {
    std::atomic<uint32_t> state{0};
    SharedBlockKey key = {0, 0};
    void* memory = nullptr;
    void* handle = nullptr;
};
Entry g_entries[kBlocks];

}  // namespace

void* FindSharedBlock(const SharedBlockKey& key, int* room) {
    *room = 0;
    for (Entry& entry : g_entries) {
        uint32_t state = entry.state.load(std::memory_order_acquire);
        if (state == 0) *room = 1;
        if (state == 2 && entry.key.volume == key.volume && entry.key.index == key.index) {
            return entry.memory;
        }
    }
    return nullptr;
}

int KeepSharedBlock(const SharedBlockKey& key, void* memory, void* handle) {
    for (Entry& entry : g_entries) {
        uint32_t free = 0;
        if (!entry.state.compare_exchange_strong(free, 1, std::memory_order_acq_rel)) continue;
        entry.key = key;
        entry.memory = memory;
        entry.handle = handle;
        entry.state.store(2, std::memory_order_release);
        return 1;
    }
    return 0;
}

void ReleaseSharedBlocks(void (*release)(void* memory, void* handle)) {
    for (Entry& entry : g_entries) {
        if (entry.state.load(std::memory_order_acquire) != 2) continue;
        release(entry.memory, entry.handle);
        entry.memory = entry.handle = nullptr;
        entry.state.store(0, std::memory_order_release);
    }
}
