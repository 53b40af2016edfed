#include "input/time_filter.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "input/entry_input.h"
#include "input/local_time.h"

namespace {

const int64_t kSecond = 100;
const int64_t kMinute = 60 * kSecond;
const int64_t kHour = 60 * kMinute;
const int64_t kDay = 24 * kHour;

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

const char kTimeForms[] =
    "give a date and time (2026-12-22, 2026-12-22T15:24:12+01:00, 26-12-22 15:24, 15:24 for "
    "today), @1700000000 (seconds since 1970), now, today, yesterday, a span back from now "
    "(10 min ago, -5m, 1h30m) or from the newest entry (newest-5m)";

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

namespace {

std::string Lower(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return lower;
}

void SkipBlanks(const std::string& text, size_t* at) {
    while (*at < text.size() && text[*at] == ' ') ++*at;
}

// A span such as "90s", "5 min", "1h30m", "2 days": numbers, each with a
// unit. False when `text` (lower case) is not one.
bool ParseSpan(const std::string& text, int64_t* span) {
    static const struct {
        const char* name;
        int64_t unit;
    } kUnits[] = {
        {"s", kSecond}, {"sec", kSecond}, {"secs", kSecond}, {"second", kSecond},
        {"seconds", kSecond}, {"m", kMinute}, {"min", kMinute}, {"mins", kMinute},
        {"minute", kMinute}, {"minutes", kMinute}, {"h", kHour}, {"hr", kHour},
        {"hrs", kHour}, {"hour", kHour}, {"hours", kHour}, {"d", kDay}, {"day", kDay},
        {"days", kDay}, {"w", 7 * kDay}, {"week", 7 * kDay}, {"weeks", 7 * kDay},
    };
    size_t at = 0;
    *span = 0;
    bool any = false;
    SkipBlanks(text, &at);
    while (at < text.size()) {
        int64_t amount = 0;
        size_t digits = at;
        while (at < text.size() && isdigit(static_cast<unsigned char>(text[at]))) {
            if (amount > 100000000) return false;
            amount = amount * 10 + (text[at++] - '0');
        }
        if (at == digits) return false;
        SkipBlanks(text, &at);
        size_t name = at;
        while (at < text.size() && isalpha(static_cast<unsigned char>(text[at]))) ++at;
        std::string unit = text.substr(name, at - name);
        bool known = false;
        for (const auto& u : kUnits) {
            if (unit == u.name) {
                *span += amount * u.unit;
                known = true;
                break;
            }
        }
        if (!known) return false;
        any = true;
        SkipBlanks(text, &at);
    }
    return any;
}

bool EndsWith(const std::string& text, const char* end, std::string* rest) {
    size_t length = strlen(end);
    if (text.size() < length || text.compare(text.size() - length, length, end) != 0) return false;
    *rest = text.substr(0, text.size() - length);
    return true;
}

// An ISO 8601 date, maybe with a time and a zone: "2026-12-22",
// "2026-12-22T15:24", "2026-12-22 15:24:12.85", "2026-12-22T14:24:12Z",
// "2026-12-22T15:24:12+01:00".
bool ParseIsoTime(const std::string& text, TimeBound* bound) {
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    int64_t year = atoi(text.substr(0, 4).c_str());
    int64_t month = atoi(text.substr(5, 2).c_str());
    int64_t day = atoi(text.substr(8, 2).c_str());
    if (!IsDate(year, month, day)) return false;
    std::string rest = text.substr(10);
    // The zone at the end: "Z", "+HH", "+HHMM" or "+HH:MM".
    bool zoned = false;
    int64_t offset = 0;
    if (!rest.empty() && (rest.back() == 'Z' || rest.back() == 'z')) {
        zoned = true;
        rest.pop_back();
    } else if (size_t sign = rest.find_last_of("+-"); sign != std::string::npos && sign > 0) {
        std::string zone = rest.substr(sign + 1);
        if (zone.size() == 5 && zone[2] == ':') zone.erase(2, 1);
        if ((zone.size() == 2 || zone.size() == 4) &&
            zone.find_first_not_of("0123456789") == std::string::npos) {
            int64_t hours = atoi(zone.substr(0, 2).c_str());
            int64_t minutes = zone.size() == 4 ? atoi(zone.substr(2).c_str()) : 0;
            if (hours > 23 || minutes > 59) return false;
            offset = (hours * kHour + minutes * kMinute) * (rest[sign] == '-' ? -1 : 1);
            zoned = true;
            rest.resize(sign);
        }
    }
    int64_t fields[4] = {0, 0, 0, 0};
    int count = 0;
    if (!rest.empty()) {
        if (rest[0] != 'T' && rest[0] != 't' && rest[0] != ' ') return false;
        rest.erase(0, 1);
        // A fraction of any length; centiseconds are kept.
        if (size_t dot = rest.find_first_of(".,"); dot != std::string::npos) {
            std::string fraction = rest.substr(dot + 1);
            if (fraction.empty() || fraction.find_first_not_of("0123456789") != std::string::npos) {
                return false;
            }
            fraction.resize(2, '0');
            rest = rest.substr(0, dot) + "." + fraction;
        }
        count = ReadFields(rest, "::.", fields);
        if (count < 2) return false;
    }
    int64_t timeOfDay;
    if (!TimeOfDay(fields, count, &timeOfDay)) return false;
    bound->kind = TimeBound::kAbsolute;
    bound->value = DaysSince2000(year, month, day) * kDay + timeOfDay;
    bound->period = PeriodAfter(count);
    if (zoned) bound->value = LocalOfUtc(bound->value - offset);
    return true;
}

// "1700000000" or "1700000000.25": seconds since 1970, UTC, as
// centiseconds since 2000.
bool ParseEpoch(const std::string& text, int64_t* utc) {
    size_t dot = text.find('.');
    std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    if (whole.empty() || whole.size() > 12 ||
        whole.find_first_not_of("0123456789") != std::string::npos ||
        (dot != std::string::npos &&
         (fraction.empty() || fraction.find_first_not_of("0123456789") != std::string::npos))) {
        return false;
    }
    fraction.resize(2, '0');
    const int64_t kEpochTo2000 = 946684800;
    *utc = (strtoll(whole.c_str(), nullptr, 10) - kEpochTo2000) * kSecond +
           atoi(fraction.substr(0, 2).c_str());
    return true;
}

}  // namespace

bool ParseTimeBound(const std::string& text, TimeBound* bound, std::string* error) {
    *bound = TimeBound();
    std::string lower = Lower(text);
    int64_t fields[7];
    int64_t span = 0;
    std::string rest;
    const int64_t today = LocalNow() / kDay * kDay;
    if (lower == "now") {
        bound->kind = TimeBound::kAbsolute;
        bound->value = LocalNow();
        return true;
    }
    static const struct {
        const char* name;
        int64_t days;
    } kDays[] = {{"today", 0}, {"yesterday", -1}, {"tomorrow", 1}};
    for (const auto& day : kDays) {
        if (lower == day.name) {
            bound->kind = TimeBound::kAbsolute;
            bound->value = today + day.days * kDay;
            return true;
        }
    }
    if (lower.size() > 1 && lower[0] == '@') {
        // Seconds since 1970 in UTC, as date +%s gives them (and date -d @N
        // takes them), with a fraction if any.
        int64_t utc = 0;
        if (ParseEpoch(lower.substr(1), &utc)) {
            bound->kind = TimeBound::kAbsolute;
            bound->value = LocalOfUtc(utc);
            return true;
        }
    } else if (lower.compare(0, 6, "newest") == 0) {
        // Counted back from the newest entry of the files.
        rest = lower.substr(6);
        size_t at = 0;
        SkipBlanks(rest, &at);
        rest.erase(0, at);
        if (rest.empty() || (rest[0] == '-' && ParseSpan(rest.substr(1), &span))) {
            bound->kind = TimeBound::kBeforeNewest;
            bound->value = span;
            return true;
        }
    } else if (!lower.empty() && (lower[0] == '-' || lower[0] == '+') &&
               ParseSpan(lower.substr(1), &span)) {
        bound->kind = TimeBound::kAbsolute;
        bound->value = LocalNow() + (lower[0] == '-' ? -span : span);
        return true;
    } else if (EndsWith(lower, " ago", &rest) && ParseSpan(rest, &span)) {
        bound->kind = TimeBound::kAbsolute;
        bound->value = LocalNow() - span;
        return true;
    } else if (text.find(':') == std::string::npos && ParseSpan(lower, &span)) {
        bound->kind = TimeBound::kAbsolute;
        bound->value = LocalNow() - span;
        return true;
    } else if (ParseIsoTime(text, bound)) {
        return true;
    } else if (int count = ReadFields(text, "::.", fields); count >= 2) {
        if (TimeOfDay(fields, count, &bound->value)) {
            bound->kind = TimeBound::kAbsolute;
            bound->value += today;
            bound->period = PeriodAfter(count);
            return true;
        }
    } else if (int dated = ReadFields(text, "-- ::.", fields); dated >= 3) {
        int64_t timeOfDay = 0;
        if (IsDate(2000 + fields[0], fields[1], fields[2]) &&
            TimeOfDay(fields + 3, dated - 3, &timeOfDay)) {
            bound->kind = TimeBound::kAbsolute;
            bound->value = DaysSince2000(2000 + fields[0], fields[1], fields[2]) * kDay + timeOfDay;
            bound->period = PeriodAfter(dated - 3);
            return true;
        }
    }
    int64_t date[3];
    if (text.size() >= 10 && ReadFields(text.substr(2, 8), "--", date) == 3 &&
        isdigit(static_cast<unsigned char>(text[0])) && isdigit(static_cast<unsigned char>(text[1]))) {
        *error = "'" + text + "' is no time: the calendar has no " + text.substr(0, 10);
        return false;
    }
    *error = "'" + text + "' is no time: " + kTimeForms;
    return false;
}

int64_t FirstOf(const TimeBound& bound, int64_t newest) {
    switch (bound.kind) {
        case TimeBound::kAbsolute: return bound.value;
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
