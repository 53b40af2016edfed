#include "entries/admission.h"

#include "slotlog.h"

#include "entries/filter.h"
#include "frame/registry.h"
#include "frame/report.h"
#include "frame/validation.h"

namespace {

struct Admission {
    std::atomic<uint32_t> ModuleSettings::*entrySwitch;  // null: none
    std::atomic<const char*> ModuleSettings::*filter;    // null: none
};

// Indexed by EntryKind.
const Admission kAdmissions[] = {
    {nullptr, &ModuleSettings::FilterFunctions},
    {&ModuleSettings::LogParams, nullptr},
    {&ModuleSettings::LogVariables, &ModuleSettings::FilterVariables},
    {&ModuleSettings::LogComments, &ModuleSettings::FilterComments},
    {nullptr, nullptr},
};

// Covers a stored pattern whole (they are cut to 260 characters).
const uint32_t kPatternMaximum = SLOTLOG_NAME_CAPACITY + 1;

}  // namespace

uint32_t AdmitEntry(EntryKind kind, const char* moduleName, uint32_t moduleMaximum,
                    const char* tested, uint32_t testedMaximum, uint32_t* result) {
    *result = 0;
    // One lookup first: a name it finds is a registered name whose validity
    // was settled at registration (it has fewer than 260 characters, so the
    // maximum passed with it changes nothing), so only a name not found is
    // checked before it is reported. The answers are those of checking
    // first. Records are never removed, so the one found here stays valid
    // for the whole call and its fields can be read without further lookups.
    ModuleSettings* record = FindModule(moduleName);
    if (record == nullptr || !record->nameIsValid) {
        if (!ModuleNameIsValid(moduleName, moduleMaximum)) {
            *result = LOGERR_NOT_INITIALIZED;
            return 0;
        }
        if (record == nullptr) {
            *result = ReportError(LOGERR_NOT_INITIALIZED, nullptr, nullptr, 0);
            return 0;
        }
    }
    if (ReadSetting(record->Enable) == 0) return 0;
    const Admission& admission = kAdmissions[kind];
    if (admission.entrySwitch != nullptr && ReadSetting(record->*admission.entrySwitch) == 0) {
        return 0;
    }
    if (admission.filter != nullptr &&
        !FilterMatches(tested, testedMaximum, ReadSetting(record->*admission.filter),
                       kPatternMaximum)) {
        return 0;
    }
    return 1;
}
