// fnLOGInit: registers a module once, reads its INI file into its record,
// opens its log file and opens the log session with the settings report.
#include <string.h>

#include "frame/registry.h"
#include "frame/report.h"
#include "frame/validation.h"
#include "init/ini_path.h"
#include "init/parse_setting.h"
#include "init/setting_keys.h"
#include "init/settings_report.h"
#include "logfile/log_file.h"
#include "platform/platform.h"
#include "slotlog.h"

namespace {

// The registered name is cut to the maximum while every later lookup uses
// the whole name; a name longer than its maximum would never be found again,
// so it is refused. The validity check has already read up to its end.
bool NameEndsWithin(const char* moduleName, uint32_t maximum) {
    return strlen(moduleName) <= maximum;
}

// Everything up to the open: the INI file, Enable, File and the settings
// the record writer needs, whose report lines are held back. `on` stays 0
// when Enable is "no".
uint32_t ReadWritingSettings(InitCall* call, HeldLines* held, uint32_t* on) {
    const char* moduleName = call->target.moduleName;
    *on = 0;

    if (!PlatformFileReadable(call->iniPath)) {
        return ReportError(LOGERR_INVALID_INI_FILE, call->iniPath, nullptr, 0);
    }

    char value[SLOTLOG_TEXT_CAPACITY];
    ReadKey(call, "Enable", value);
    uint32_t present = 0;
    uint32_t valid = 0;
    uint32_t enable = 0;
    ParseYesNo(value, &present, &valid, &enable);
    if (!present) return ReportError(LOGERR_NO_ENABLE_SWITCH, call->iniPath, nullptr, 0);
    if (!valid) return ReportError(LOGERR_INVALID_SETTING, "Enable", nullptr, 0);
    if (!enable) return 0;

    char line[REPORT_LINE_CAPACITY];
    MakeSeparatorLine(line);
    HoldLine(held, line, 1);  // the session's only line with the full prefix
    MakeSessionLine(line);
    HoldLine(held, line, 0);

    ReadKey(call, "File", value);
    if (strcmp(value, SLOTLOG_MISSING_VALUE) == 0) {
        return ReportError(LOGERR_NO_LOG_PATH, call->iniPath, nullptr, 0);
    }
    char logPath[SLOTLOG_NAME_CAPACITY];
    uint32_t result = ResolveLogPath(value, call->iniPath, call->location, logPath);
    if (result != 0) return result;
    if (SetFile(moduleName, logPath) != 0) {
        return ReportErrorCount(LOGERR_OUT_OF_MEMORY, static_cast<uint32_t>(strlen(logPath) + 1),
                                nullptr, 0);
    }

    // Stored before the first line is written, so that the report's own
    // lines are placed and locked under them.
    ReportSink sink = {&call->target, held};
    ApplyTimeout(call, &sink);
    ApplyWrapAtMax(call, &sink);
    if (GetWrapAtMax(moduleName) == 1) ApplyMaxLines(call, &sink);
    *on = 1;
    return 0;
}

// The report once the log file is open: the held-back lines, then each
// switch and filter as it is read.
uint32_t WriteReport(const InitCall* call, const HeldLines* held) {
    uint32_t result = WriteHeldLines(&call->target, held);
    if (result != 0) return result;
    ReportSink sink = {&call->target, nullptr};
    result = ApplySwitches(call, &sink);
    if (result != 0) return result;
    return ApplyFilters(call, &sink);
}

// Steps after the registration: the INI file, the open and the report.
uint32_t StartRegisteredModule(const char* moduleName, uint32_t moduleMaximum,
                               const char* sourceFile, uint32_t sourceMaximum,
                               uint32_t sourceLine, const char* iniFile, uint32_t iniMaximum) {
    InitCall call;
    call.target = {moduleName, moduleMaximum, sourceFile, sourceMaximum, sourceLine};
    uint32_t result =
        ResolveIniPath(moduleName, iniFile, iniMaximum, call.iniPath, &call.location);
    if (result != 0) return result;

    HeldLines held;
    held.count = 0;
    uint32_t on = 0;
    result = ReadWritingSettings(&call, &held, &on);
    if (result != 0 || !on) return result;

    SetEnable(moduleName, 1);
    PlatformFile file = PLATFORM_NO_FILE;
    result = OpenLogFile(moduleName, moduleMaximum, &file);
    if (result != 0) {
        SetEnable(moduleName, 0);
        return result;
    }
    // The handle is held through the whole report and closed on every path.
    result = WriteReport(&call, &held);
    PlatformFileClose(file);
    return result;
}

}  // namespace

extern "C" SLOTLOG_API uint32_t SLOTLOG_CALL fnLOGInit(const char* moduleName,
                                                       uint32_t moduleMaximum,
                                                       const char* sourceFile,
                                                       uint32_t sourceMaximum, uint32_t sourceLine,
                                                       const char* iniFile, uint32_t iniMaximum) {
    if (!ModuleNameIsValid(moduleName, moduleMaximum) ||
        !NameEndsWithin(moduleName, moduleMaximum)) {
        return LOGERR_NOT_INITIALIZED;
    }
    // A record that a forked child abandoned half-started may start again.
    const ModuleSettings* present = FindModule(moduleName);
    if (present != nullptr && ReadSetting(present->abandoned) == 0) return LOGERR_REINIT;
    // Looks again under the registry lock: of two starts of one name that
    // both got here, the later one gets LOGERR_REINIT.
    uint32_t result = RegisterModuleOnce(moduleName, moduleMaximum);
    if (result == LOGERR_OUT_OF_MEMORY) {
        return ReportErrorCount(LOGERR_OUT_OF_MEMORY, sizeof(ModuleSettings), nullptr, 0);
    }
    if (result != 0) return result;

    // From here on the module stays registered whatever happens.
    result = StartRegisteredModule(moduleName, moduleMaximum, sourceFile, sourceMaximum,
                                   sourceLine, iniFile, iniMaximum);
    EndModuleStart(moduleName);
    // Now and then a start removes the shared blocks of log files that are
    // gone (the writers' lines do too), with no lock held.
    PlatformSweepSharedBlocks();
    return result;
}
