// The three query exports. They neither validate nor report.
#include "slotlog.h"

#include "frame/registry.h"

extern "C" {

SLOTLOG_API int32_t SLOTLOG_CALL fnLOGEnabled(const char* moduleName) {
    ModuleSettings* record = FindModule(moduleName);
    return record != nullptr ? static_cast<int32_t>(ReadSetting(record->Enable)) : 0;
}

SLOTLOG_API int32_t SLOTLOG_CALL fnLOGWaveEnabled(const char* moduleName) {
    ModuleSettings* record = FindModule(moduleName);
    return record != nullptr ? static_cast<int32_t>(ReadSetting(record->LogWave)) : 0;
}

SLOTLOG_API const char* SLOTLOG_CALL fnLOGGetPath(const char* moduleName) {
    ModuleSettings* record = FindModule(moduleName);
    return record != nullptr ? ReadSetting(record->File) : nullptr;
}

}  // extern "C"
