// Times of entries and the --since/--until arguments.
#ifndef SLOTLOG_TOOLS_TIME_FILTER_H
#define SLOTLOG_TOOLS_TIME_FILTER_H

#include <stdint.h>

#include <string>

#include "input/calendar.h"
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

// A time the user gave, in the reading machine's local time (the file
// holds the writers' local times):
//   a date and maybe a time: ISO 8601 ("2026-12-22", "2026-12-22T15:24",
//     "2026-12-22 15:24:12.85", with "Z" or "+01:00" a time of that zone),
//     or the file's own form or the start of it ("26-12-22 15:24");
//   a time of day today: "15:24", "15:24:12", "15:24:12.85";
//   "now"; "today", "yesterday", "tomorrow" (their midnight);
//   a span back from now: "10 min ago", "-5m", "90s", "1h30m", "2 days ago";
//     "+5m" ahead;
//   a span back from the newest entry read: "newest-5m" ("newest" alone is
//     its time), for reading a log after the fact.
// A bound with a date or time names a period (the minute 15:24, the day
// 2026-12-22): --since takes its first centisecond, --until its last.
struct TimeBound {
    enum Kind { kNone, kAbsolute, kBeforeNewest } kind = kNone;
    int64_t value = 0;  // centiseconds: since 2000, or back from the newest
    int64_t period = 0;  // centiseconds the period lasts, less one
};

// What ParseTimeBound takes, for messages and help.
extern const char kTimeForms[];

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
