// Reading a module's INI keys into its record, one kind of key at a time,
// each with its report lines.
#ifndef SLOTLOG_INIT_SETTING_KEYS_H
#define SLOTLOG_INIT_SETTING_KEYS_H

#include <stdint.h>

#include "frame/registry.h"
#include "init/ini_path.h"
#include "init/settings_report.h"

// The keys of the section, for tools that explain an INI file: in the order
// fnLOGInit reads them, each with its kind and the value used when it is
// missing (null for Enable and File, whose absence ends the start).
enum SettingKind : uint32_t { SETTING_SWITCH, SETTING_NUMBER, SETTING_PATH, SETTING_FILTER };

struct SettingKeyInfo {
    const char* key;
    uint32_t kind;
    const char* defaultText;
};

const SettingKeyInfo* SettingKeyList(uint32_t* count);

// One call of fnLOGInit: its arguments and its INI file.
struct InitCall {
    ReportTarget target;
    char iniPath[SLOTLOG_INI_PATH_CAPACITY];
    IniLocation location;
};

// The key's value (into SLOTLOG_TEXT_CAPACITY characters), or
// SLOTLOG_MISSING_VALUE.
void ReadKey(const InitCall* call, const char* key, char* value);

// Timeout, WrapAtMax and MaxLines: read, stored, and their lines (an error
// line first for an invalid value) handed to the sink. They return the
// sink's result.
uint32_t ApplyTimeout(const InitCall* call, const ReportSink* sink);
uint32_t ApplyWrapAtMax(const InitCall* call, const ReportSink* sink);
uint32_t ApplyMaxLines(const InitCall* call, const ReportSink* sink);

// The logging switches and the filters, in their order. The first failure
// (a write, or a filter that cannot be stored) ends the walk.
uint32_t ApplySwitches(const InitCall* call, const ReportSink* sink);
uint32_t ApplyFilters(const InitCall* call, const ReportSink* sink);

#endif  // SLOTLOG_INIT_SETTING_KEYS_H
