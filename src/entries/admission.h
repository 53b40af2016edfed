// Whether an entry is written at all. Inline, since a turned-away entry is
// nothing but this: each entry operation gets it with its own kind fixed.
#ifndef SLOTLOG_ENTRIES_ADMISSION_H
#define SLOTLOG_ENTRIES_ADMISSION_H

#include <stdint.h>

#include "entries/filter.h"
#include "frame/registry.h"

enum EntryKind {
    ENTRY_FUNCTION,
    ENTRY_FUNCTION_PARAM,
    ENTRY_VARIABLE,
    ENTRY_COMMENT,
    ENTRY_ERROR,
};

struct Admission {
    std::atomic<uint32_t> ModuleSettings::*entrySwitch;  // null: none
    std::atomic<const char*> ModuleSettings::*filter;    // null: none
};

// Indexed by EntryKind.
constexpr Admission kAdmissions[] = {
    {nullptr, &ModuleSettings::FilterFunctions},
    {&ModuleSettings::LogParams, nullptr},
    {&ModuleSettings::LogVariables, &ModuleSettings::FilterVariables},
    {&ModuleSettings::LogComments, &ModuleSettings::FilterComments},
    {nullptr, nullptr},
};

// The result for a module name that the lookup did not find, or found with
// a registered name that is not valid itself: LOGERR_NOT_INITIALIZED,
// reported only for a valid name that is not registered.
uint32_t RefuseModule(const char* moduleName, uint32_t moduleMaximum,
                      const ModuleSettings* found);

// How the checks ended: which of them, if any, turned the entry away.
enum AdmissionVerdict {
    ADMISSION_WRITE,    // the entry is to be written
    ADMISSION_REFUSED,  // a bad or unknown module name: LOGERR_NOT_INITIALIZED
    ADMISSION_SWITCH,   // Enable or the kind's switch is off: 0
    ADMISSION_FILTER,   // the kind's filter does not match the tested text: 0
};

// Runs the checks of their order: the module name, its registration, its
// Enable switch, the kind's own switch, the kind's filter against the counted
// `tested` text. Gives the verdict, and the operation's result in `*result`
// (LOGERR_NOT_INITIALIZED for a bad or unknown name, otherwise 0). Only an
// unknown name is reported.
//
// The one lookup comes first: a name it finds is a registered name, whose
// validity was settled at registration (it has fewer than 260 characters,
// so the maximum passed with it changes nothing), so only a name it does not
// find is checked. The answers are those of checking the name first.
// Records are never removed, so the one found stays valid for the whole
// call and its fields are read without further lookups.
inline AdmissionVerdict JudgeEntry(EntryKind kind, const char* moduleName,
                                   uint32_t moduleMaximum, const char* tested,
                                   uint32_t testedMaximum, uint32_t* result) {
    ModuleSettings* record = FindModule(moduleName);
    if (record == nullptr || !record->nameIsValid) {
        *result = RefuseModule(moduleName, moduleMaximum, record);
        return ADMISSION_REFUSED;
    }
    *result = 0;
    if (ReadSetting(record->Enable) == 0) return ADMISSION_SWITCH;
    const Admission& admission = kAdmissions[kind];
    if (admission.entrySwitch != nullptr && ReadSetting(record->*admission.entrySwitch) == 0) {
        return ADMISSION_SWITCH;
    }
    if (admission.filter != nullptr &&
        !FilterMatchesPrepared(tested, testedMaximum, ReadPattern(record->*admission.filter))) {
        return ADMISSION_FILTER;
    }
    return ADMISSION_WRITE;
}

// 1 when the entry is to be written; otherwise 0 with the operation's result
// in `*result`.
inline uint32_t AdmitEntry(EntryKind kind, const char* moduleName, uint32_t moduleMaximum,
                           const char* tested, uint32_t testedMaximum, uint32_t* result) {
    return JudgeEntry(kind, moduleName, moduleMaximum, tested, testedMaximum, result) ==
                   ADMISSION_WRITE
               ? 1u
               : 0u;
}

#endif  // SLOTLOG_ENTRIES_ADMISSION_H
