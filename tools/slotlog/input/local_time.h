// The reading machine's clock and time zone: what "now" and "10 min ago"
// mean, what a time given in UTC is in local time, and the UTC offset of a
// local time in RFC 3339 (the JSON form's "timestamp", syslog's TIMESTAMP).
#ifndef SLOTLOG_TOOLS_LOCAL_TIME_H
#define SLOTLOG_TOOLS_LOCAL_TIME_H

#include <stdint.h>

#include <string>

// The local time now, as centiseconds since 2000-01-01 00:00:00.00 (the
// measure of StampTime).
int64_t LocalNow();

// The local time of a UTC time, both as centiseconds since 2000.
int64_t LocalOfUtc(int64_t utc);

// A local time and its distance from UTC.
struct ZonedTime {
    uint32_t year;  // four digits
    uint32_t month, day, hour, minute, second, hundredths;
    int32_t offsetMinutes;  // local time minus UTC
};

// "2026-12-22T20:04:52.78+01:00": RFC 3339 with the hundredths and the
// offset (never "Z": the time stays local as it was written).
std::string FormatZonedTime(const ZonedTime& time);

// The UTC offset, in minutes, that this machine's time zone has at the
// given local time (daylight saving time as the zone rules say for that
// moment; in the hour that repeats when clocks go back, the C library's
// choice). 0 when the time cannot be converted.
int32_t LocalUtcOffsetMinutes(uint32_t year, uint32_t month, uint32_t day, uint32_t hour,
                              uint32_t minute, uint32_t second);

#endif  // SLOTLOG_TOOLS_LOCAL_TIME_H
