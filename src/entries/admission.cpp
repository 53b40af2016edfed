#include "entries/admission.h"

#include "slotlog.h"

#include "frame/report.h"
#include "frame/validation.h"

uint32_t RefuseModule(const char* moduleName, uint32_t moduleMaximum,
                      const ModuleSettings* found) {
    // A registered name that is not valid is refused as any invalid name is,
    // without a report: the caller's name is that very name.
    if (found != nullptr || !ModuleNameIsValid(moduleName, moduleMaximum)) {
        return LOGERR_NOT_INITIALIZED;
    }
    return ReportError(LOGERR_NOT_INITIALIZED, nullptr, nullptr, 0);
}
