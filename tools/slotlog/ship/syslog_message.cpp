#include "ship/syslog_message.h"

#include <stdio.h>
#include <time.h>

namespace {

const char* const kFacilities[] = {
    "kern", "user",     "mail", "daemon", "auth",     "syslog",  "lpr",    "news",
    "uucp", "cron",     "authpriv", "ftp", "ntp",     "security", "console", "solaris-cron",
    "local0", "local1", "local2", "local3", "local4", "local5",  "local6", "local7",
};
const uint32_t kFacilityCount = sizeof kFacilities / sizeof kFacilities[0];

// A header field: printable US-ASCII (33 to 126) of at most `maximum`
// characters, or "-".
void AppendHeaderField(std::string* out, const std::string& value, size_t maximum) {
    out->push_back(' ');
    if (value.empty()) {
        out->push_back('-');
        return;
    }
    size_t length = value.size() < maximum ? value.size() : maximum;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        out->push_back(c >= 33 && c <= 126 ? static_cast<char>(c) : '_');
    }
}

void AppendParamValue(std::string* out, const std::string& value) {
    for (char c : value) {
        if (c == '"' || c == '\\' || c == ']') out->push_back('\\');
        out->push_back(c);
    }
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2 ? 1 : 0;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

std::string FormatSyslogTime(const SyslogTime& time) {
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

std::string BuildSyslogMessage(const SyslogRecord& record, uint32_t facility,
                               const std::string& hostname) {
    std::string out;
    out.reserve(256 + record.text.size());
    out += '<';
    out += std::to_string(facility * 8 + (record.severity & 7));
    out += ">1 ";
    out += record.time != nullptr ? FormatSyslogTime(*record.time) : std::string("-");
    AppendHeaderField(&out, hostname, 255);
    AppendHeaderField(&out, record.appName, 48);
    AppendHeaderField(&out, record.procId, 128);
    AppendHeaderField(&out, record.msgId, 32);
    if (record.params.empty()) {
        out += " -";
    } else {
        out += " [" SLOTLOG_SD_ID;
        for (const auto& param : record.params) {
            out += ' ';
            out += param.first;
            out += "=\"";
            AppendParamValue(&out, param.second);
            out += '"';
        }
        out += ']';
    }
    if (!record.text.empty()) {
        out += ' ';
        out += record.text;
    }
    return out;
}

bool ParseSyslogFacility(const std::string& text, uint32_t* facility) {
    std::string name = text;
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (uint32_t i = 0; i < kFacilityCount; ++i) {
        if (name == kFacilities[i]) {
            *facility = i;
            return true;
        }
    }
    if (text.empty() || text.size() > 2) return false;
    uint32_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<uint32_t>(c - '0');
    }
    if (number >= kFacilityCount) return false;
    *facility = number;
    return true;
}
