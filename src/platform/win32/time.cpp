// Local time and sleeping on Windows.
#include <windows.h>

#include <atomic>

#include "platform/platform.h"

void PlatformGetLocalTime(PlatformLocalTime* local) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    local->year = now.wYear;
    local->month = now.wMonth;
    local->day = now.wDay;
    local->hour = now.wHour;
    local->minute = now.wMinute;
    local->second = now.wSecond;
    local->milliseconds = now.wMilliseconds;
}

namespace {

// The counter's frequency is fixed at boot: the first caller stores it, and
// threads racing to do so store the same value. A function-local static
// would do the same through the C++ runtime's guarded initialisation, which
// links in its threads library, whose start in the DLL allocates a TLS slot
// and handles that no FreeLibrary gives back.
std::atomic<int64_t> g_counterFrequency{0};

}  // namespace

uint64_t PlatformMonotonicMicroseconds(void) {
    int64_t frequency = g_counterFrequency.load(std::memory_order_relaxed);
    if (frequency == 0) {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        frequency = f.QuadPart;
        g_counterFrequency.store(frequency, std::memory_order_relaxed);
    }
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
    uint64_t perSecond = static_cast<uint64_t>(frequency);
    return ticks / perSecond * 1000000u + ticks % perSecond * 1000000u / perSecond;
}

void PlatformSleep(uint32_t milliseconds) { Sleep(milliseconds); }
