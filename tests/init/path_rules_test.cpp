// The path rules of both platforms side by side: Windows separates folders
// with "\" only, Linux with "/" only. Each table gives both results for the
// same input, and each build checks its own column.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/registry.h"
#include "init/ini_path.h"
#include "init_test_support.h"
#include "log_test_module.h"
#include "platform/platform.h"
#include "slotlog.h"
#include "support/long_paths.h"
#include "support/test_environment.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const bool kWindows = true;
#else
const bool kWindows = false;
#endif

struct SideBySide {
    const char* input;
    const char* onWindows;
    const char* onLinux;
    const char* Expected() const { return kWindows ? onWindows : onLinux; }
};

// The source column of a line shows the base name of the source file the
// caller passed, cut to 12 characters.
TEST(PathRules, SourceColumn) {
    const SideBySide cases[] = {
        {"C:\\src\\network\\connection_manager.c", "connection_m", "C:\\src\\netwo"},
        {"lib/util/str.c", "lib/util/str", "str.c"},
        {"a\\b\\c", "c", "a\\b\\c"},
        {"/usr/src/app/main.c", "/usr/src/app", "main.c"},
        {"src\\net/conn.c", "net/conn.c", "conn.c"},
        {"src/net\\conn.c", "conn.c", "net\\conn.c"},
        {"logs\\", "", "logs\\"},
        {"logs/", "logs/", ""},
        {"main.c", "main.c", "main.c"},
    };
    TempFolder folder;
    std::string ini = folder.File("m.ini");
    std::string log = folder.File("m.log");
    WriteWholeFile(ini, IniText({"Enable=yes", "File=" + log}));
    std::string name = UniqueModuleName("source");
    ASSERT_EQ(0u, StartModule(name, ini));
    size_t reportLines = SlotCount(ReadWholeFile(log));
    for (const SideBySide& c : cases) {
        ASSERT_EQ(0u, fnLOGComment(name.c_str(), 260, c.input, 260, 7, "x", 260)) << c.input;
    }
    std::string content = ReadWholeFile(log);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        std::string column = SlotOf(content, reportLines + 1 + i).substr(65, 12);
        EXPECT_EQ(std::string(12 - strlen(cases[i].Expected()), ' ') + cases[i].Expected(), column)
            << cases[i].input;
    }
}

// An INI argument holding the platform's separator is used as given
// (relative to the current folder); any other is looked for in the system
// folder.
TEST(PathRules, IniArgument) {
    const char* const kSystem = "system folder";
    const char* const kGiven = "as given";
    const SideBySide cases[] = {
        {"a.ini", kSystem, kSystem},
        {"conf/b.ini", kSystem, kGiven},
        {"conf\\c.ini", kGiven, kSystem},
        {"./d.ini", kSystem, kGiven},
        {".\\e.ini", kGiven, kSystem},
    };
    TempFolder root;
    std::string system = root.File("system");
    std::string current = root.File("current");
    fs::create_directories(system);
    fs::create_directories(current);
    SystemFolderOverride systemFolder(system);
    const std::string separator(1, PlatformPathSeparator());
    fs::path before = fs::current_path();
    fs::current_path(current);
    for (const SideBySide& c : cases) {
        SCOPED_TRACE(c.input);
        std::string where = strcmp(c.Expected(), kSystem) == 0 ? system : current;
        std::string iniFile = where + separator + c.input;
        fs::create_directories(fs::path(iniFile).parent_path());
        std::string log = root.File(UniqueModuleName("ini") + ".log");
        WriteWholeFile(iniFile, IniText({"Enable=yes", "File=" + log}));
        EXPECT_EQ(0u, StartModule(UniqueModuleName("ini"), c.input));
        EXPECT_EQ(DefaultReport(), ReportOf(log));
    }
    fs::current_path(before);
}

// An INI file named by a path of any length up to 1023 characters starts
// its module: also at 260 characters and more, which Windows's ANSI and
// profile calls refuse. Every key is read (LogWave, FilterComments). A
// longer argument gives LOGERR_INVALID_INI_FILE.
TEST(PathRules, IniPathsOfAnyLength) {
    TempFolder root;
    for (size_t length : {259u, 260u, 261u, 300u, 1023u}) {
        SCOPED_TRACE(length);
        std::string ini = PathOfLength(root.Path(), length, ".ini");
        std::string log = root.File(UniqueModuleName("long") + ".log");
        ASSERT_TRUE(WriteFileAnyLength(
            ini, IniText({"Enable=yes", "File=" + log, "LogWave=yes", "FilterComments=long*"})));
        std::string name = UniqueModuleName("longini");
        ASSERT_EQ(0u, fnLOGInit(name.c_str(), 260, "init_test.cpp", 260, 42, ini.c_str(),
                                SLOTLOG_NO_LIMIT));
        EXPECT_EQ(1, fnLOGWaveEnabled(name.c_str()));
        std::vector<std::string> report = ReportOf(log);
        EXPECT_NE(report.end(), std::find(report.begin(), report.end(),
                                          SettingLine("FilterComments", "\"long*\"")));
    }
    std::string overlong = PathOfLength(root.Path(), 1024, ".ini");
    EXPECT_EQ(LOGERR_INVALID_INI_FILE,
              fnLOGInit(UniqueModuleName("overlong").c_str(), 260, "init_test.cpp", 260, 42,
                        overlong.c_str(), SLOTLOG_NO_LIMIT));
}

// A File value starting with "." beside the module: the INI file's folder
// (up to its last separator), then the value from its first separator on,
// or the value without its dot when it holds no separator. With an INI
// argument every value stays as it is.
TEST(PathRules, RelativeFileValue) {
    const char* iniPath = kWindows ? "C:\\Prog\\Bin\\MyMod.INI" : "/opt/prog/bin/MyMod.INI";
    const SideBySide cases[] = {
        {".\\logs\\x.log", "C:\\Prog\\Bin\\logs\\x.log", "/opt/prog/bin\\logs\\x.log"},
        {"./logs/x.log", "C:\\Prog\\Bin/logs/x.log", "/opt/prog/bin/logs/x.log"},
        {"..\\x.log", "C:\\Prog\\Bin\\x.log", "/opt/prog/bin.\\x.log"},
        {"../x.log", "C:\\Prog\\Bin./x.log", "/opt/prog/bin/x.log"},
        {".x.log", "C:\\Prog\\Binx.log", "/opt/prog/binx.log"},
        {"logs\\x.log", "logs\\x.log", "logs\\x.log"},
        {"logs/x.log", "logs/x.log", "logs/x.log"},
    };
    for (const SideBySide& c : cases) {
        char logPath[SLOTLOG_NAME_CAPACITY];
        ASSERT_EQ(0u, ResolveLogPath(c.input, iniPath, INI_BESIDE_MODULE, logPath)) << c.input;
        EXPECT_STREQ(c.Expected(), logPath) << c.input;
        ASSERT_EQ(0u, ResolveLogPath(c.input, iniPath, INI_AS_GIVEN, logPath)) << c.input;
        EXPECT_STREQ(c.input, logPath) << "with an INI argument";
    }
}

}  // namespace
