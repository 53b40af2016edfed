// Every way fnLOGInit can fail: its result, its report on the debugger
// output, the module's state afterwards, and LOGERR_REINIT for the next
// start of the same name.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <vector>

#include "frame/memory.h"
#include "frame/registry.h"
#include "init_test_support.h"
#include "log_test_module.h"
#include "platform/platform.h"
#include "slotlog.h"
#include "support/debug_capture.h"
#include "support/test_environment.h"

namespace {

std::atomic<int> g_allocationsBeforeFailure{0};

// Lets the given number of allocations through, then fails one.
void* FailingAllocation(size_t size) {
    if (g_allocationsBeforeFailure-- == 0) return nullptr;
    return malloc(size);
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

enum IniArgument { INI_WRITTEN, INI_NOT_WRITTEN, INI_NONE, INI_BARE_NAME };

// What else a case changes around the call.
enum Twist {
    NO_TWIST,
    LOG_PATH_WITHOUT_MEMORY,  // the second allocation (the log path) fails
    FILTER_WITHOUT_MEMORY,    // the third (the first filter) fails
    WRITES_FAIL,              // every write to a file fails
    SYSTEM_FOLDER_MISSING,
    SYSTEM_FOLDER_TOO_LONG,
};

struct FailureCase {
    const char* name;
    IniArgument argument;
    std::vector<std::string> ini;  // "{log}" and "{folder}" are filled in
    uint32_t result;
    std::string report;  // "{ini}", "{log}", "{folder}", "{name}" filled in; "" for none
    int enabled;
    size_t reportLines;  // lines in the log file afterwards
    Twist twist;
};

const std::string kLongName(300, 'x');

TEST(InitFailures, EachFailureReportsAndKeepsTheModuleRegistered) {
    std::string sep(1, PlatformPathSeparator());
    const FailureCase cases[] = {
        {"module not loaded", INI_NONE, {}, 14, ErrorReport(14, "{name}"), 0, 0, NO_TWIST},
        {"INI file missing", INI_NOT_WRITTEN, {}, 3, ErrorReport(3, "{ini}"), 0, 0, NO_TWIST},
        {"Enable missing", INI_WRITTEN, {"File={log}"}, 4, ErrorReport(4, "{ini}"), 0, 0,
         NO_TWIST},
        {"Enable Yes", INI_WRITTEN, {"Enable=Yes", "File={log}"}, 6, ErrorReport(6, "Enable"), 0,
         0, NO_TWIST},
        {"Enable empty", INI_WRITTEN, {"Enable=", "File={log}"}, 6, ErrorReport(6, "Enable"), 0,
         0, NO_TWIST},
        {"Enable no", INI_WRITTEN, {"Enable=no", "File={log}"}, 0, "", 0, 0, NO_TWIST},
        {"File missing", INI_WRITTEN, {"Enable=yes"}, 5, ErrorReport(5, "{ini}"), 0, 0, NO_TWIST},
        {"File empty", INI_WRITTEN, {"Enable=yes", "File="}, 7, ErrorReport(7, ""), 0, 0,
         NO_TWIST},
        {"File not a valid path", INI_WRITTEN, {"Enable=yes", "File={folder}" + sep + "a;b.log"},
         7, ErrorReport(7, "{folder}" + sep + "a;b.log"), 0, 0, NO_TWIST},
        {"log path of 260 characters or more", INI_WRITTEN,
         {"Enable=yes", "File={folder}" + sep + kLongName}, 7,
         ErrorReport(7, "{folder}" + sep + kLongName), 0, 0, NO_TWIST},
        {"log path cannot be stored", INI_WRITTEN, {"Enable=yes", "File={log}"}, 12,
         ErrorReport(12, "{loglength+1}"), 0, 0, LOG_PATH_WITHOUT_MEMORY},
        {"filter cannot be stored", INI_WRITTEN,
         {"Enable=yes", "File={log}", "FilterFunctions=Open"}, 12, ErrorReport(12, "5"), 1, 10,
         FILTER_WITHOUT_MEMORY},
        {"report line cannot be written", INI_WRITTEN, {"Enable=yes", "File={log}"}, 8,
         ErrorReport(8, "{log}"), 1, 0, WRITES_FAIL},
        {"system folder not at hand", INI_BARE_NAME, {}, 3, ErrorReport(3, "App.ini"), 0, 0,
         SYSTEM_FOLDER_MISSING},
        {"INI path in the system folder too long", INI_BARE_NAME, {}, 3,
         ErrorReport(3, std::string(255, 'f') + sep + "App.ini"), 0, 0, SYSTEM_FOLDER_TOO_LONG},
    };
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    size_t expectedStrings = 0;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::string name = UniqueModuleName("failing");
        std::string log = folder.File("f.log");
        std::string ini = folder.File("f.ini");
        std::string text = "[LOGInitSettings]\r\n";
        for (std::string line : c.ini) {
            Replace(line, "{log}", log);
            Replace(line, "{folder}", folder.Path());
            text += line + "\r\n";
        }
        if (c.argument == INI_WRITTEN) WriteWholeFile(ini, text);
        // An existing log file: the open writes nothing, the first line fails.
        if (c.twist == WRITES_FAIL) WriteWholeFile(log, FreshHeader());
        const char* argument = c.argument == INI_NONE        ? nullptr
                               : c.argument == INI_BARE_NAME ? "App.ini"
                                                             : ini.c_str();
        SystemFolderOverride systemFolder(c.twist == SYSTEM_FOLDER_TOO_LONG ? std::string(255, 'f')
                                                                            : "");
        size_t before = capture.Strings(0).size();

        uint32_t result;
        {
            CountingFileApi files;
            CountingFileApi::FailWrites(c.twist == WRITES_FAIL);
            if (c.twist == LOG_PATH_WITHOUT_MEMORY || c.twist == FILTER_WITHOUT_MEMORY) {
                g_allocationsBeforeFailure = c.twist == LOG_PATH_WITHOUT_MEMORY ? 1 : 2;
                SetAllocateFunction(FailingAllocation);
            }
            result = StartModule(name, argument);
            SetAllocateFunction(nullptr);
            EXPECT_EQ(0, CountingFileApi::OpenHandles()) << "a handle was left open";
        }
        EXPECT_EQ(c.result, result);
        // The report, if any, and the lines mirrored before the failure.
        size_t arriving = (c.report.empty() ? 0 : 1) + c.reportLines;
        expectedStrings += arriving;
        std::vector<std::string> strings = capture.WaitFor(before + arriving);
        std::vector<std::string> reports;
        for (size_t i = before; i < strings.size(); ++i) {
            if (strings[i].compare(0, 13, "****LOG ERROR") == 0) reports.push_back(strings[i]);
        }
        std::string expected = c.report;
        Replace(expected, "{ini}", ini);
        Replace(expected, "{log}", log);
        Replace(expected, "{folder}", folder.Path());
        Replace(expected, "{name}", name);
        Replace(expected, "{loglength+1}", std::to_string(log.size() + 1));
        if (expected.empty()) {
            EXPECT_TRUE(reports.empty()) << reports[0];
        } else {
            EXPECT_EQ(std::vector<std::string>{expected}, reports);
        }
        EXPECT_EQ(c.enabled, fnLOGEnabled(name.c_str()));
        EXPECT_EQ(c.reportLines, ReportOf(log).size());
        if (c.enabled == 0) {
            EXPECT_FALSE(FileExists(log)) << "no log file for a module off";
        }
        EXPECT_EQ(LOGERR_REINIT, StartModule(name, argument));
    }
    EXPECT_EQ(expectedStrings, capture.Strings().size()) << "the refusals report nothing";
}

// Without an override the system folder is the platform's (the Windows
// directory, or the configured folder elsewhere); nothing is written there.
TEST(InitFailures, IniNamedWithoutFolderMissingFromTheSystemFolder) {
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    char folder[1024];
    ASSERT_LT(0u, PlatformSystemFolder(folder, sizeof folder));
    std::string name = UniqueModuleName("systemfolder");
    std::string file = "slotlog-absent-" + name + ".ini";
    EXPECT_EQ(LOGERR_INVALID_INI_FILE, StartModule(name, file));
    EXPECT_EQ(std::vector<std::string>{ErrorReport(
                  3, folder + std::string(1, PlatformPathSeparator()) + file)},
              capture.Strings());
}

// Without an INI argument the test program itself is found by its file's
// name; nothing is written beside it, so the INI file is missing and the
// report shows where it was looked for.
TEST(InitFailures, TestProgramFoundByItsOwnName) {
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    char own[1024];
    std::string path(own, PlatformExecutablePath(own, sizeof own));
    size_t base = path.rfind(PlatformPathSeparator()) + 1;
    size_t dot = path.rfind('.');
    std::string stem = dot != std::string::npos && dot > base ? path.substr(0, dot) : path;
    EXPECT_EQ(LOGERR_INVALID_INI_FILE, StartModule(path.substr(base), nullptr));
    EXPECT_EQ(std::vector<std::string>{ErrorReport(3, stem + ".INI")}, capture.Strings());
}

TEST(InitFailures, LogPathTooLongIsNotStored) {
    TempFolder folder;
    std::string ini = folder.File("f.ini");
    WriteWholeFile(ini, IniText({"Enable=yes", "File=" + folder.File(kLongName)}));
    std::string name = UniqueModuleName("longpath");
    EXPECT_EQ(LOGERR_OPEN_FAILED, StartModule(name, ini));
    EXPECT_EQ(nullptr, fnLOGGetPath(name.c_str()));
}

TEST(InitFailures, RefusedNamesAreNotRegistered) {
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    TempFolder folder;
    std::string ini = folder.File("missing.ini");
    struct Case {
        const char* name;
        uint32_t maximum;
    };
    const Case cases[] = {{"a:b", 260}, {"a/b", 260}, {"longer", 3}, {nullptr, 260}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "null");
        EXPECT_EQ(LOGERR_NOT_INITIALIZED,
                  fnLOGInit(c.name, c.maximum, "init_test.cpp", 260, 1, ini.c_str(), 260));
        if (c.name != nullptr) {
            EXPECT_EQ(0u, IsModuleRegistered(c.name));
        }
    }
    EXPECT_TRUE(capture.Strings().empty());
}

// Without memory for the record nothing is registered, so a later start of
// the name goes ahead.
TEST(InitFailures, RecordWithoutMemory) {
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    TempFolder folder;
    std::string ini = folder.File("missing.ini");
    std::string name = UniqueModuleName("nomemory");
    g_allocationsBeforeFailure = 0;
    SetAllocateFunction(FailingAllocation);
    uint32_t result = StartModule(name, ini);
    SetAllocateFunction(nullptr);
    EXPECT_EQ(LOGERR_OUT_OF_MEMORY, result);
    EXPECT_EQ(0u, IsModuleRegistered(name.c_str()));
    EXPECT_EQ(LOGERR_INVALID_INI_FILE, StartModule(name, ini));
    EXPECT_EQ((std::vector<std::string>{
                  ErrorReport(12, std::to_string(sizeof(ModuleSettings))),
                  ErrorReport(3, ini),
              }),
              capture.Strings());
}

}  // namespace
