#include "ship/syslog_message.h"

#include <stdio.h>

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

}  // namespace

std::string BuildSyslogMessage(const SyslogRecord& record, uint32_t facility,
                               const std::string& hostname) {
    std::string out;
    out.reserve(256 + record.text.size());
    out += '<';
    out += std::to_string(facility * 8 + (record.severity & 7));
    out += ">1 ";
    out += record.time != nullptr ? FormatZonedTime(*record.time) : std::string("-");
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

std::vector<std::string> SyslogFacilityNames() {
    return std::vector<std::string>(kFacilities, kFacilities + kFacilityCount);
}
