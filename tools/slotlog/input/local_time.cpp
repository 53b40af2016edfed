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
