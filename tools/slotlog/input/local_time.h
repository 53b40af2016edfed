// The reading machine's clock and time zone: what "now" and "10 min ago"
// mean, and what a time given in UTC is in local time.
#ifndef SLOTLOG_TOOLS_LOCAL_TIME_H
#define SLOTLOG_TOOLS_LOCAL_TIME_H

#include <stdint.h>

// The local time now, as centiseconds since 2000-01-01 00:00:00.00 (the
// measure of StampTime).
int64_t LocalNow();

// The local time of a UTC time, both as centiseconds since 2000.
int64_t LocalOfUtc(int64_t utc);

#endif  // SLOTLOG_TOOLS_LOCAL_TIME_H
