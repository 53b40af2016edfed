/*
 * Takes settings from one INI section into the module's record and reports the value in effect. A
 * constant row per key names the key, its setter and, for numbers and switches, the default; the
 * Apply functions read the text, store the outcome through the row and then emit a line. An
 * invalid number or switch gets an error line and the default, while a filter accepts any text.
 * The sink decides whether lines are held or written, so the same code works before and after the
 * log file is open.
 */
#include "init/setting_keys.h"

#include <string.h>

#include "frame/report.h"
#include "init/parse_setting.h"
#include "platform/platform.h"
#include "slotlog.h"

namespace {

const char kSection[] = "LOGInitSettings";

struct NumberKey {
    const char* key;
    const char* defaultText;
    void (*store)(const char* moduleName, uint32_t value);
};

struct SwitchKey {
    const char* key;
    uint32_t defaultState;
    void (*store)(const char* moduleName, uint32_t value);
};

struct FilterKey {
    const char* key;
    uint32_t (*store)(const char* moduleName, const char* pattern);
    const char* (*stored)(const char* moduleName);
};

// Number defaults are kept as INI text, so that one string is parsed, shown in the report and
// listed in kKeyList.
constexpr NumberKey kTimeout = {"Timeout", "2000", SetTimeout};
constexpr NumberKey kMaxLines = {"MaxLines", "nolimit", SetMaxLines};
constexpr SwitchKey kWrapAtMax = {"WrapAtMax", 1, SetWrapAtMax};

// Row order is the order of reading and of the report lines. kKeyList takes the rows by index, so
// a reordering carries over by itself, but a changed count stops the build at the static_assert
// until the list is extended.
constexpr SwitchKey kSwitches[] = {
    {"LogParams", 1, SetLogParams},
    {"LogComments", 1, SetLogComments},
    {"LogVariables", 1, SetLogVariables},
    {"UseOutputDebug", 1, SetUseOutputDebug},
    {"LogWave", 0, SetLogWave},
};

constexpr FilterKey kFilters[] = {
    {"FilterFunctions", SetFilterFunctions, GetFilterFunctions},
    {"FilterVariables", SetFilterVariables, GetFilterVariables},
    {"FilterComments", SetFilterComments, GetFilterComments},
};

constexpr const char* SwitchText(uint32_t state) { return state ? "yes" : "no"; }

// Defaults come from the rows above, so the list cannot drift from what is stored. MaxLines is
// listed although fnLOGInit reads it only when WrapAtMax is 1.
constexpr SettingKeyInfo kKeyList[] = {
    {"Enable", SETTING_SWITCH, nullptr},
    {"File", SETTING_PATH, nullptr},
    {kTimeout.key, SETTING_NUMBER, kTimeout.defaultText},
    {kWrapAtMax.key, SETTING_SWITCH, SwitchText(kWrapAtMax.defaultState)},
    {kMaxLines.key, SETTING_NUMBER, kMaxLines.defaultText},
    {kSwitches[0].key, SETTING_SWITCH, SwitchText(kSwitches[0].defaultState)},
    {kSwitches[1].key, SETTING_SWITCH, SwitchText(kSwitches[1].defaultState)},
    {kSwitches[2].key, SETTING_SWITCH, SwitchText(kSwitches[2].defaultState)},
    {kSwitches[3].key, SETTING_SWITCH, SwitchText(kSwitches[3].defaultState)},
    {kSwitches[4].key, SETTING_SWITCH, SwitchText(kSwitches[4].defaultState)},
    {kFilters[0].key, SETTING_FILTER, "no"},
    {kFilters[1].key, SETTING_FILTER, "no"},
    {kFilters[2].key, SETTING_FILTER, "no"},
};
static_assert(sizeof kSwitches / sizeof kSwitches[0] == 5 && sizeof kFilters / sizeof kFilters[0] == 3,
              "every switch and filter is listed");

// Reports an invalid value and hands its error line to the sink.
uint32_t EmitInvalid(const char* key, const ReportSink* sink) {
    char errorLine[SLOTLOG_TEXT_CAPACITY];
    // The returned code is dropped on purpose: an invalid value is replaced by its default and
    // does not end the start. Only a line that cannot be emitted does.
    ReportError(LOGERR_INVALID_SETTING, key, errorLine, sizeof errorLine);
    return EmitReportLine(sink, errorLine, 0);
}

uint32_t ApplyNumber(const InitCall* call, const NumberKey* row, const ReportSink* sink) {
    char value[SLOTLOG_TEXT_CAPACITY];
    ReadKey(call, row->key, value);
    uint32_t number = 0;
    NumberValue kind = ParseNumber(value, &number);
    if (kind == NUMBER_INVALID) {
        uint32_t result = EmitInvalid(row->key, sink);
        if (result != 0) return result;
    }
    // The line shows the text as read ("nolimit", leading zeros and all).
    const char* shown = value;
    if (kind != NUMBER_VALID) {
        // ParseNumber left `number` at 0, which would mean "nolimit", so the default must be
        // parsed here. "20s" for Timeout gives an error line, then 2000 is stored and shown as a
        // default.
        ParseNumber(row->defaultText, &number);
        shown = row->defaultText;
    }
    row->store(call->target.moduleName, number);
    char line[REPORT_LINE_CAPACITY];
    MakeSettingLine(line, row->key, shown, kind != NUMBER_VALID);
    return EmitReportLine(sink, line, 0);
}

// The error line goes out before the value is stored: for UseOutputDebug
// it is still mirrored under the former value.
uint32_t ApplySwitch(const InitCall* call, const SwitchKey* row, const ReportSink* sink) {
    char value[SLOTLOG_TEXT_CAPACITY];
    ReadKey(call, row->key, value);
    uint32_t present = 0;
    uint32_t valid = 0;
    // Preset because ParseYesNo leaves the state alone unless the value is valid. "Yes" for
    // LogWave is therefore reported as invalid, and 0 is stored.
    uint32_t state = row->defaultState;
    ParseYesNo(value, &present, &valid, &state);
    if (present && !valid) {
        uint32_t result = EmitInvalid(row->key, sink);
        if (result != 0) return result;
    }
    row->store(call->target.moduleName, state);
    char line[REPORT_LINE_CAPACITY];
    // The default mark tells where the value came from, not what it is: an explicit "yes" for
    // LogParams equals the default but is shown without the mark.
    MakeSettingLine(line, row->key, SwitchText(state), !valid);
    return EmitReportLine(sink, line, 0);
}

uint32_t ApplyFilter(const InitCall* call, const FilterKey* row, const ReportSink* sink) {
    char value[SLOTLOG_TEXT_CAPACITY];
    ReadKey(call, row->key, value);
    uint32_t missing = strcmp(value, SLOTLOG_MISSING_VALUE) == 0;
    // A missing key, an exact "no" and an empty value all store the empty pattern, but only the
    // missing key is marked as default. "No" is taken as a pattern.
    const char* pattern = missing || strcmp(value, "no") == 0 ? "" : value;
    if (row->store(call->target.moduleName, pattern) != 0) {
        size_t length = strlen(pattern);
        if (length > SLOTLOG_NAME_CAPACITY) length = SLOTLOG_NAME_CAPACITY;  // the setter's cut
        return ReportErrorCount(LOGERR_OUT_OF_MEMORY, static_cast<uint32_t>(length + 1), nullptr,
                                0);
    }
    // The pattern in effect, as the setter stored it.
    char line[REPORT_LINE_CAPACITY];
    MakeFilterLine(line, row->key, row->stored(call->target.moduleName), missing);
    return EmitReportLine(sink, line, 0);
}

}  // namespace

void ReadKey(const InitCall* call, const char* key, char* value) {
    // Passing the marker as the reader's default keeps an absent key apart from an empty value,
    // which ParseYesNo counts as present but invalid.
    PlatformReadProfileString(kSection, key, SLOTLOG_MISSING_VALUE, value, SLOTLOG_TEXT_CAPACITY,
                              call->iniPath);
}

uint32_t ApplyTimeout(const InitCall* call, const ReportSink* sink) {
    return ApplyNumber(call, &kTimeout, sink);
}

uint32_t ApplyWrapAtMax(const InitCall* call, const ReportSink* sink) {
    return ApplySwitch(call, &kWrapAtMax, sink);
}

uint32_t ApplyMaxLines(const InitCall* call, const ReportSink* sink) {
    return ApplyNumber(call, &kMaxLines, sink);
}

uint32_t ApplySwitches(const InitCall* call, const ReportSink* sink) {
    for (const SwitchKey& row : kSwitches) {
        uint32_t result = ApplySwitch(call, &row, sink);
        // Switches stored before the failure keep their new values; the remaining rows are not
        // read.
        if (result != 0) return result;
    }
    return 0;
}

uint32_t ApplyFilters(const InitCall* call, const ReportSink* sink) {
    for (const FilterKey& row : kFilters) {
        uint32_t result = ApplyFilter(call, &row, sink);
        if (result != 0) return result;
    }
    return 0;
}

const SettingKeyInfo* SettingKeyList(uint32_t* count) {
    *count = sizeof kKeyList / sizeof kKeyList[0];
    return kKeyList;
}
