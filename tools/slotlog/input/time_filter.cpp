#include "input/time_filter.h"

#include <ctype.h>
#include <stdio.h>

#include "input/entry_input.h"

namespace {

const int64_t kSecond = 100;
const int64_t kMinute = 60 * kSecond;
const int64_t kHour = 60 * kMinute;
const int64_t kDay = 24 * kHour;

// Days from 2000-01-01 to the date (proleptic Gregorian calendar).
int64_t DaysSince2000(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2;
    int64_t era = year / 400;
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 730425;  // 730425: 0000-03-01 to 2000-01-01
}

// The date of a day count since 2000-01-01 (inverse of DaysSince2000).
void DateOf(int64_t days, int64_t* year, int64_t* month, int64_t* day) {
    days += 730425;  // days since 0000-03-01
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t dayOfEra = days - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    *day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    *month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    *year = yearOfEra + era * 400 + (*month <= 2);
}

bool Digits(const std::string& text, size_t at, int64_t* value) {
    if (at + 2 > text.size() || !isdigit(static_cast<unsigned char>(text[at])) ||
        !isdigit(static_cast<unsigned char>(text[at + 1]))) {
        return false;
    }
    *value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

// Reads two-digit fields from `text`, field i followed by separators[i];
// the text may stop after any field. Returns the number of fields read, 0
// when the text does not fit.
int ReadFields(const std::string& text, const char* separators, int64_t* fields) {
    size_t at = 0;
    for (int i = 0;; ++i) {
        if (!Digits(text, at, &fields[i])) return 0;
        at += 2;
        if (at == text.size()) return i + 1;
        if (separators[i] == '\0' || text[at] != separators[i]) return 0;
        ++at;
    }
}

// Centiseconds lasting the period that ends with field `count` of
// "hour minute second hundredths", less one.
int64_t PeriodAfter(int count) {
    static const int64_t kUnits[] = {kDay, kHour, kMinute, kSecond, 1};
    return kUnits[count] - 1;
}

bool TimeOfDay(const int64_t* fields, int count, int64_t* value) {
    static const int64_t kLimits[] = {24, 60, 61, 100};
    static const int64_t kUnits[] = {kHour, kMinute, kSecond, 1};
    *value = 0;
    for (int i = 0; i < count; ++i) {
        if (fields[i] >= kLimits[i]) return false;
        *value += fields[i] * kUnits[i];
    }
    return true;
}

}  // namespace

int64_t StampTime(const LogStamp& stamp) {
    int64_t days = DaysSince2000(2000 + stamp.year, stamp.month, stamp.day);
    return days * kDay + stamp.hour * kHour + stamp.minute * kMinute + stamp.second * kSecond +
           stamp.hundredths;
}

bool StampTime(const char* stamp, int64_t* time) {
    LogStamp parts;
    if (!ParseTimeStamp(stamp, &parts)) return false;
    *time = StampTime(parts);
    return true;
}

std::string FormatStampTime(int64_t time, size_t length) {
    int64_t days = time >= 0 ? time / kDay : (time - kDay + 1) / kDay;
    int64_t rest = time - days * kDay;
    int64_t year, month, day;
    DateOf(days, &year, &month, &day);
    char text[32];
    snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d:%02d.%02d",
             static_cast<int>(year % 100), static_cast<int>(month), static_cast<int>(day),
             static_cast<int>(rest / kHour), static_cast<int>(rest / kMinute % 60),
             static_cast<int>(rest / kSecond % 60), static_cast<int>(rest % kSecond));
    return std::string(text, length < size_t{SLOTLOG_STAMP_WIDTH} ? length : size_t{SLOTLOG_STAMP_WIDTH});
}

std::string FormatSpan(int64_t centiseconds) {
    char text[48];
    int64_t seconds = centiseconds / kSecond;
    if (centiseconds < 10 * kSecond) {
        snprintf(text, sizeof text, "%d.%02d s", static_cast<int>(seconds),
                 static_cast<int>(centiseconds % kSecond));
    } else if (centiseconds < kMinute) {
        snprintf(text, sizeof text, "%d s", static_cast<int>(seconds));
    } else if (centiseconds < kHour) {
        snprintf(text, sizeof text, "%d min %02d s", static_cast<int>(seconds / 60),
                 static_cast<int>(seconds % 60));
    } else if (centiseconds < kDay) {
        snprintf(text, sizeof text, "%d h %02d min", static_cast<int>(seconds / 3600),
                 static_cast<int>(seconds / 60 % 60));
    } else {
        snprintf(text, sizeof text, "%lld d %d h", static_cast<long long>(seconds / 86400),
                 static_cast<int>(seconds / 3600 % 24));
    }
    return text;
}

bool ParseTimeBound(const std::string& text, TimeBound* bound, std::string* error) {
    *bound = TimeBound();
    int64_t fields[7];
    // "5m" or "-5m" (after "=": a command line takes "-5m" for an option).
    size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() > digits && isdigit(static_cast<unsigned char>(text[digits])) &&
        text.find_first_of(":") == std::string::npos &&
        isalpha(static_cast<unsigned char>(text.back()))) {
        size_t at = digits;
        int64_t amount = 0;
        while (at < text.size() && isdigit(static_cast<unsigned char>(text[at])) &&
               amount < 1000000000) {
            amount = amount * 10 + (text[at++] - '0');
        }
        static const char kUnitNames[] = "smhd";
        static const int64_t kUnits[] = {kSecond, kMinute, kHour, kDay};
        if (at > digits && at + 1 == text.size()) {
            for (int unit = 0; unit < 4; ++unit) {
                if (text[at] == kUnitNames[unit]) {
                    bound->kind = TimeBound::kBeforeNewest;
                    bound->value = amount * kUnits[unit];
                    return true;
                }
            }
        }
    } else if (int count = ReadFields(text, "::.", fields); count >= 2) {
        if (TimeOfDay(fields, count, &bound->value)) {
            bound->kind = TimeBound::kTimeOfDay;
            bound->period = PeriodAfter(count);
            return true;
        }
    } else if (int dated = ReadFields(text, "-- ::.", fields); dated >= 3) {
        int64_t timeOfDay = 0;
        if (fields[1] >= 1 && fields[1] <= 12 && fields[2] >= 1 && fields[2] <= 31 &&
            TimeOfDay(fields + 3, dated - 3, &timeOfDay)) {
            bound->kind = TimeBound::kAbsolute;
            bound->value = DaysSince2000(2000 + fields[0], fields[1], fields[2]) * kDay + timeOfDay;
            bound->period = PeriodAfter(dated - 3);
            return true;
        }
    }
    *error = "'" + text +
             "' is no time: give YY-MM-DD[ HH[:MM[:SS[.cc]]]], HH:MM[:SS[.cc]] or N followed by "
             "s, m, h or d";
    return false;
}

int64_t FirstOf(const TimeBound& bound, int64_t newest) {
    switch (bound.kind) {
        case TimeBound::kAbsolute: return bound.value;
        case TimeBound::kTimeOfDay: return newest - newest % kDay + bound.value;
        case TimeBound::kBeforeNewest: return newest - bound.value;
        default: return INT64_MIN;
    }
}

int64_t LastOf(const TimeBound& bound, int64_t newest) {
    if (bound.kind == TimeBound::kNone) return INT64_MAX;
    return FirstOf(bound, newest) + bound.period;
}

bool NewestStampTime(EntryInput* input, int64_t* newest) {
    // The newest lines stand at the end of the order; stamps may be out of
    // order by a lock wait, so a window of them is looked at, widened until
    // it holds a stamp.
    LogSnapshot* snapshot = input->Slots();
    // The reading from the start goes over these slots again: what it finds
    // overwritten or cut short it counts itself.
    const uint32_t overwritten = snapshot->overwritten;
    const uint32_t restarted = snapshot->restarted;
    const uint32_t failed = snapshot->failed;
    uint32_t length = LogSnapshotLength(snapshot);
    bool found = false;
    for (uint64_t window = 256; !found; window *= 8) {
        uint32_t from = window < length ? length - static_cast<uint32_t>(window) : 0;
        input->Seek(from);
        LogEntry entry;
        while (input->Next(&entry)) {
            int64_t time;
            if (entry.kind == LOG_ENTRY_FIRST && StampTime(entry.fields.stamp, &time) &&
                (!found || time > *newest)) {
                *newest = time;
                found = true;
            }
        }
        if (from == 0) break;
    }
    snapshot->overwritten = overwritten;
    snapshot->restarted = restarted;
    snapshot->failed = failed;
    input->Seek(0);
    return found;
}
