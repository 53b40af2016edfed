#include "input/local_time.h"

#include <stdio.h>
#include <time.h>

#include "input/calendar.h"
#include "platform/platform.h"

namespace {

const int64_t kSecond = 100;
const int64_t kHour = 3600 * kSecond;
const int64_t kDay = 24 * kHour;
const int64_t kEpochTo2000 = 946684800;  // seconds from 1970-01-01 to 2000-01-01, UTC

int64_t CentisecondsOf(const struct tm& parts) {
    return DaysSince2000(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday) * kDay +
           (parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec) * kSecond;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    return DaysSince2000(year, month, day) + kEpochTo2000 / 86400;
}

}  // namespace

int64_t LocalNow() {
    PlatformLocalTime now;
    PlatformGetLocalTime(&now);
    return DaysSince2000(now.year, now.month, now.day) * kDay +
           (now.hour * 3600 + now.minute * 60 + now.second) * kSecond + now.milliseconds / 10;
}

int64_t LocalOfUtc(int64_t utc) {
    time_t moment = static_cast<time_t>(utc / kSecond + kEpochTo2000);
    struct tm local;
#if defined(_WIN32)
    if (localtime_s(&local, &moment) != 0) return utc;
#else
    if (localtime_r(&moment, &local) == nullptr) return utc;
#endif
    return CentisecondsOf(local) + utc % kSecond;
}

std::string FormatZonedTime(const ZonedTime& time) {
    int32_t offset = time.offsetMinutes;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char text[64];
    snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%02u%c%02d:%02d",
             static_cast<unsigned>(time.year), static_cast<unsigned>(time.month),
             static_cast<unsigned>(time.day), static_cast<unsigned>(time.hour),
             static_cast<unsigned>(time.minute), static_cast<unsigned>(time.second),
             static_cast<unsigned>(time.hundredths), sign, static_cast<int>(offset / 60),
             static_cast<int>(offset % 60));
    return text;
}

int32_t LocalUtcOffsetMinutes(uint32_t year, uint32_t month, uint32_t day, uint32_t hour,
                              uint32_t minute, uint32_t second) {
    struct tm local = {};
    local.tm_year = static_cast<int>(year) - 1900;
    local.tm_mon = static_cast<int>(month) - 1;
    local.tm_mday = static_cast<int>(day);
    local.tm_hour = static_cast<int>(hour);
    local.tm_min = static_cast<int>(minute);
    local.tm_sec = static_cast<int>(second);
    local.tm_isdst = -1;  // as the zone's rules have it at that moment
    time_t moment = mktime(&local);
    if (moment == static_cast<time_t>(-1)) return 0;
    // mktime put the fields right (a time in the gap of a clock change
    // moves on): those fields, read as UTC, less the moment they name.
    int64_t asUtc = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * 86400 +
                    local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return static_cast<int32_t>((asUtc - static_cast<int64_t>(moment)) / 60);
}
