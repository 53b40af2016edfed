// Local time and sleeping on Windows.
#include <windows.h>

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

uint64_t PlatformMonotonicMicroseconds(void) {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
    uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
    return ticks / perSecond * 1000000u + ticks % perSecond * 1000000u / perSecond;
}

void PlatformSleep(uint32_t milliseconds) { Sleep(milliseconds); }
