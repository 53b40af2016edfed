#include "input/local_time.h"

#include <time.h>

#include "input/time_filter.h"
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

bool BrokenDown(time_t moment, bool local, struct tm* parts) {
#if defined(_WIN32)
    return (local ? localtime_s(parts, &moment) : gmtime_s(parts, &moment)) == 0;
#else
    return (local ? localtime_r(&moment, parts) : gmtime_r(&moment, parts)) != nullptr;
#endif
}

// The offset in centiseconds at a UTC moment.
int64_t OffsetAtUtc(time_t moment) {
    struct tm local, utc;
    if (!BrokenDown(moment, true, &local) || !BrokenDown(moment, false, &utc)) return 0;
    return CentisecondsOf(local) - CentisecondsOf(utc);
}

}  // namespace

int64_t LocalNow() {
    PlatformLocalTime now;
    PlatformGetLocalTime(&now);
    return DaysSince2000(now.year, now.month, now.day) * kDay +
           (now.hour * 3600 + now.minute * 60 + now.second) * kSecond + now.milliseconds / 10;
}

int32_t UtcOffsetAt(int64_t local) {
    // The offset a local time had is the one at the UTC moment it names;
    // guessed with the offset a day before and checked (a changeover
    // moves it once).
    int64_t seconds = local / kSecond + kEpochTo2000;
    int64_t offset = OffsetAtUtc(static_cast<time_t>(seconds - 86400)) / kSecond;
    for (int round = 0; round < 2; ++round) {
        int64_t next = OffsetAtUtc(static_cast<time_t>(seconds - offset)) / kSecond;
        if (next == offset) break;
        offset = next;
    }
    return static_cast<int32_t>(offset / 60);
}

int64_t LocalOfUtc(int64_t utc) {
    return utc + OffsetAtUtc(static_cast<time_t>(utc / kSecond + kEpochTo2000));
}
