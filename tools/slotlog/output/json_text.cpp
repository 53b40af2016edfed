#include "output/json_text.h"

#include "text/escape.h"

void AppendJsonString(std::string* out, std::string_view text) {
    const size_t start = out->size();
    out->resize(start + JsonCapacity(text.size()) + 2);
    char* at = &(*out)[start];
    *at++ = '"';
    at = AppendJson(at, text.data(), text.size());
    *at++ = '"';
    out->resize(static_cast<size_t>(at - out->data()));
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
