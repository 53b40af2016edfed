// Times of entries and the --since/--until arguments.
#ifndef SLOTLOG_TOOLS_TIME_FILTER_H
#define SLOTLOG_TOOLS_TIME_FILTER_H

#include <stdint.h>

#include <string>

#include "logfile/log_format.h"

class EntryInput;

// A time stamp as centiseconds since 2000-01-01 00:00:00.00 (the two-digit
// year read as 2000 to 2099), so that times compare and subtract.
int64_t StampTime(const LogStamp& stamp);
// The same for the 20 characters of a first line's stamp; false when they
// do not form one.
bool StampTime(const char* stamp, int64_t* time);

// A time in the file's own form, "YY-MM-DD HH:MM:SS.cc", or the first
// `length` characters of it ("YY-MM-DD HH:MM" for 14).
std::string FormatStampTime(int64_t time, size_t length = SLOTLOG_STAMP_WIDTH);

// A time of day or span in a short form for people: "0.35 s", "12 s",
// "4 min 10 s", "3 h 05 min", "2 d 4 h".
std::string FormatSpan(int64_t centiseconds);

// A time the user gave:
//   the file's own form or the start of it: "26-12-22", "26-12-22 15:24",
//     "26-12-22 15:24:12.85";
//   a time of day: "15:24", "15:24:12", "15:24:12.85", on the day of the
//     newest entry read;
//   a span back from the newest entry read: "90s", "5m", "2h", "1d" (also
//     with a "-" before it, "--since=-5m").
// A bound names a period (the minute 15:24, the day 26-12-22): --since
// takes its first centisecond, --until its last.
struct TimeBound {
    enum Kind { kNone, kAbsolute, kTimeOfDay, kBeforeNewest } kind = kNone;
    int64_t value = 0;  // centiseconds: since 2000, since midnight, or back
    int64_t period = 0;  // centiseconds the period lasts, less one
};

// False with a message for an argument of none of these forms.
bool ParseTimeBound(const std::string& text, TimeBound* bound, std::string* error);

// The bound's first and last centisecond once the newest entry's time is
// known.
int64_t FirstOf(const TimeBound& bound, int64_t newest);
int64_t LastOf(const TimeBound& bound, int64_t newest);

// The newest time stamp among the last entries of a file; false when it
// holds none. The input is read from its start again afterwards.
bool NewestStampTime(EntryInput* input, int64_t* newest);

#endif  // SLOTLOG_TOOLS_TIME_FILTER_H
