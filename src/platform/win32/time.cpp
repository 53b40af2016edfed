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

void PlatformSleep(uint32_t milliseconds) { Sleep(milliseconds); }
