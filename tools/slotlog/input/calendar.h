// The calendar: days from 2000-01-01 to a date (proleptic Gregorian), and
// back; which dates there are.
#ifndef SLOTLOG_TOOLS_CALENDAR_H
#define SLOTLOG_TOOLS_CALENDAR_H

#include <stdint.h>

int64_t DaysSince2000(int64_t year, int64_t month, int64_t day);
void DateOf(int64_t days, int64_t* year, int64_t* month, int64_t* day);

// Whether the date is one of the calendar (not 2027-02-29, not 04-31).
bool IsDate(int64_t year, int64_t month, int64_t day);

#endif  // SLOTLOG_TOOLS_CALENDAR_H
