#include "json_text.h"

#include <stdio.h>

namespace {

// Length of the well-formed UTF-8 sequence at `at`, 0 when there is none.
size_t Utf8Length(std::string_view text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
    }
    const unsigned char second = static_cast<unsigned char>(text[at + 1]);
    if (lead == 0xE0 && second < 0xA0) return 0;   // overlong
    if (lead == 0xED && second >= 0xA0) return 0;  // surrogates
    if (lead == 0xF0 && second < 0x90) return 0;   // overlong
    if (lead == 0xF4 && second >= 0x90) return 0;  // beyond U+10FFFF
    return length;
}

}  // namespace

void AppendJsonString(std::string* out, std::string_view text) {
    out->push_back('"');
    for (size_t at = 0; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == '"' || c == '\\') {
            out->push_back('\\');
            out->push_back(static_cast<char>(c));
        } else if (c >= 0x20 && c < 0x7F) {
            out->push_back(static_cast<char>(c));
        } else if (c >= 0x80 && Utf8Length(text, at) > 0) {
            const size_t length = Utf8Length(text, at);
            out->append(text.substr(at, length));
            at += length - 1;
        } else {
            // Control bytes, and bytes that are not UTF-8 as their Latin-1 reading.
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", c);
            out->append(escape);
        }
    }
    out->push_back('"');
}

void AppendJsonField(std::string* out, const char* name, std::string_view text) {
    out->append(",\"").append(name).append("\":");
    AppendJsonString(out, text);
}

void AppendJsonNumber(std::string* out, const char* name, uint64_t value) {
    out->append(",\"").append(name).append("\":").append(std::to_string(value));
}

void AppendJsonNumbers(std::string* out, const char* name, const std::vector<uint32_t>& values) {
    out->append(",\"").append(name).append("\":[");
    for (size_t at = 0; at < values.size(); ++at) out->append(at ? "," : "").append(std::to_string(values[at]));
    out->append("]");
}
