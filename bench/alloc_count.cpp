// glibc lets a program replace malloc and friends; these count and hand on
// to glibc's own allocator, so that allocations made inside the C library
// (by the formatter, the time functions) are seen too.
#include "alloc_count.h"

#include <stddef.h>

#include <atomic>

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_count{0};
void Count() {
    if (g_counting.load(std::memory_order_relaxed)) g_count.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

void AllocationCounting(bool on) { g_counting.store(on); }
long AllocationCount() { return g_count.load(); }

#if defined(__GLIBC__)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* memory, size_t size);
void __libc_free(void* memory);

void* malloc(size_t size) {
    Count();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    Count();
    return __libc_calloc(count, size);
}
void* realloc(void* memory, size_t size) {
    Count();
    return __libc_realloc(memory, size);
}
void free(void* memory) { __libc_free(memory); }
}
#endif
