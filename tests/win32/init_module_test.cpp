// fnLOGInit without an INI argument on Windows: the module is found with
// GetModuleHandleA, and its INI file lies beside its file.
#include <windows.h>

#include <gtest/gtest.h>

#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "init_test_support.h"
#include "platform/platform.h"
#include "slotlog.h"
#include "support/test_environment.h"

namespace fs = std::filesystem;

namespace {

std::string OwnFolder() {
    char own[1024];
    std::string path(own, PlatformExecutablePath(own, sizeof own));
    return path.substr(0, path.rfind('\\'));
}

TEST(InitModule, DllBesideItsIni) {
    struct Case {
        const char* file;     // the DLL's file, in the folder app-1.2
        const char* module;   // the name it is started under
        const char* ini;      // below the test folder
        const char* logFile;  // the INI's File value
        const char* log;      // where the log goes, below the test folder
    };
    const Case cases[] = {
        {"probe_a.dll", "probe_a", "app-1.2\\probe_a.INI", ".\\logs\\a.log",
         "app-1.2\\logs\\a.log"},
        {"probe_b.dll", "probe_b.dll", "app-1.2\\probe_b.INI", "..\\b.log", "app-1.2\\b.log"},
        {"probe_c.dll", "PROBE_C", "app-1.2\\probe_c.INI", ".c.log", "app-1.2c.log"},
    };
    TempFolder folder;
    fs::create_directories(folder.File("app-1.2"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string library = folder.File(std::string("app-1.2\\") + c.file);
        fs::copy_file(OwnFolder() + "\\slotlog_probe.dll", library);
        WriteWholeFile(folder.File(c.ini),
                       IniText({"Enable=yes", std::string("File=") + c.logFile}));
        HMODULE module = LoadLibraryA(library.c_str());
        ASSERT_NE(nullptr, module) << GetLastError();
        EXPECT_EQ(0u, StartModule(c.module, nullptr));
        std::string log = folder.File(c.log);
        EXPECT_STREQ(log.c_str(), fnLOGGetPath(c.module));
        EXPECT_EQ(DefaultReport(), ReportOf(log));
        FreeLibrary(module);
    }
}

// The last "." of the whole path counts, also in a folder name: INI files
// already placed beside modules without an extension rely on it. (Wine does
// not find such a module by name in a folder with a ".", so the rule is
// shown on paths.)
TEST(InitModule, ExtensionIsCutAtTheLastDotOfThePath) {
    struct Case {
        const char* path;
        size_t dot;
    };
    const Case cases[] = {
        {"C:\\Prog\\Bin\\MyMod.dll", 17},
        {"C:\\My.Dir\\MYMOD", 5},
        {"C:\\Bin\\MYMOD", 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.dot, PlatformExtensionDot(c.path, static_cast<uint32_t>(strlen(c.path))))
            << c.path;
    }
}

typedef uint32_t(SLOTLOG_CALL* InitFunction)(const char*, uint32_t, const char*, uint32_t,
                                             uint32_t, const char*, uint32_t);

// The real DLL's fnLOGInit at ordinal 2, with its message table in its own
// resources: the error line of an invalid setting comes from there.
TEST(InitModule, RealDllStartsAModule) {
    HMODULE dll = LoadLibraryA("slotlog.dll");
    ASSERT_NE(nullptr, dll) << GetLastError();
    FARPROC address = GetProcAddress(dll, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(2)));
    ASSERT_NE(nullptr, address);
    EXPECT_EQ(address, GetProcAddress(dll, "fnLOGInit"));
    auto init = reinterpret_cast<InitFunction>(reinterpret_cast<void (*)()>(address));
    TempFolder folder;
    std::string ini = folder.File("dll.ini");
    std::string log = folder.File("dll.log");
    WriteWholeFile(ini, IniText({"Enable=yes", "File=" + log, "Timeout=abc"}));
    std::string name = UniqueModuleName("dll");
    EXPECT_EQ(0u, init(name.c_str(), 260, "init_test.cpp", 260, 42, ini.c_str(), 260));
    EXPECT_EQ(LOGERR_REINIT, init(name.c_str(), 260, "init_test.cpp", 260, 42, ini.c_str(), 260));
    FreeLibrary(dll);
    std::vector<std::string> expected = DefaultReport();
    expected.insert(expected.begin() + 2, InvalidSettingLine("Timeout"));
    EXPECT_EQ(expected, ReportOf(log));
}

}  // namespace
