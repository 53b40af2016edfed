#include "frame/memory.h"

#include <stdlib.h>

#include <atomic>

namespace {
std::atomic<AllocateFunction> g_allocate{nullptr};
}

void* AllocateMemory(size_t size) {
    AllocateFunction allocate = g_allocate.load(std::memory_order_relaxed);
    return allocate != nullptr ? allocate(size) : malloc(size);
}

void ReleaseMemory(void* memory) { free(memory); }

void SetAllocateFunction(AllocateFunction allocate) {
    g_allocate.store(allocate, std::memory_order_relaxed);
}
