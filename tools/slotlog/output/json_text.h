// JSON texts of the trace and the report, strings escaped as `cat --json` does.
#ifndef SLOTLOG_TOOLS_JSON_TEXT_H
#define SLOTLOG_TOOLS_JSON_TEXT_H

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

// Appends `text` as a JSON string, quotes included.
void AppendJsonString(std::string* out, std::string_view text);

// Appends ,"name":value to an object begun before.
void AppendJsonField(std::string* out, const char* name, std::string_view text);
void AppendJsonNumber(std::string* out, const char* name, uint64_t value);
void AppendJsonNumbers(std::string* out, const char* name, const std::vector<uint32_t>& values);

#endif  // SLOTLOG_TOOLS_JSON_TEXT_H
