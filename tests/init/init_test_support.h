// INI files, fnLOGInit calls and readers of the settings report for the
// initialization tests.
#ifndef SLOTLOG_TESTS_INIT_INIT_TEST_SUPPORT_H
#define SLOTLOG_TESTS_INIT_INIT_TEST_SUPPORT_H

#include <stdint.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/platform.h"

// "[LOGInitSettings]" and the given lines, with CR LF line ends.
std::string IniText(std::initializer_list<std::string> lines);

// fnLOGInit with a fixed source ("init_test.cpp", line 42); a null ini
// passes no INI argument.
uint32_t StartModule(const std::string& name, const char* ini);
inline uint32_t StartModule(const std::string& name, const std::string& ini) {
    return StartModule(name, ini.c_str());
}

// The text columns of the log file's lines, trailing blanks removed.
std::vector<std::string> ReportOf(const std::string& logPath);

// "Key                 :value" and the error line of an invalid setting.
std::string SettingLine(const std::string& key, const std::string& value);
std::string InvalidSettingLine(const std::string& key);
// What ReportError sends for a message with its argument, "\n" included.
std::string ErrorReport(uint32_t number, const std::string& argument);

// The report of an INI file holding only Enable and File.
std::vector<std::string> DefaultReport();

// The file table in use while an object lives: the platform's, counting the
// handles open, with writes failing while `failWrites` is set, and with a
// hook that runs after each unlock (with its handle, offset and length).
class CountingFileApi {
public:
    using UnlockHook = std::function<void(PlatformFile, uint32_t, uint32_t)>;
    explicit CountingFileApi(UnlockHook afterUnlock = nullptr);
    ~CountingFileApi();
    CountingFileApi(const CountingFileApi&) = delete;
    CountingFileApi& operator=(const CountingFileApi&) = delete;
    static int OpenHandles();
    static void FailWrites(bool fail);

private:
    PlatformFileApi api_;
};

// The system folder while an object lives; the empty folder makes it fail
// as a missing Windows directory would.
class SystemFolderOverride {
public:
    explicit SystemFolderOverride(const std::string& folder);
    ~SystemFolderOverride();
    SystemFolderOverride(const SystemFolderOverride&) = delete;
    SystemFolderOverride& operator=(const SystemFolderOverride&) = delete;
};

#endif  // SLOTLOG_TESTS_INIT_INIT_TEST_SUPPORT_H
