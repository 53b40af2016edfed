// fnLOGInit without an INI argument: the module is found among the objects
// loaded in the process, and its INI file lies beside its file.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "init_test_support.h"
#include "platform/platform.h"
#include "slotlog.h"
#include "support/process.h"
#include "support/test_environment.h"

namespace fs = std::filesystem;

namespace {

// A copy of `from` at `to`, runnable like the original.
void CopyFile(const std::string& from, const std::string& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::status(from).permissions());
}

// Folders often hold a "." here; only a "." in the file's own name counts.
TEST(InitModule, SharedLibraryBesideItsIni) {
    struct Case {
        const char* file;     // the library's file in app-1.2/
        const char* module;   // the name it is started under
        const char* ini;      // beside it
        const char* logFile;  // the INI's File value
        const char* log;      // where the log goes, below the test folder
    };
    const Case cases[] = {
        {"libprobea.so", "libprobea", "libprobea.INI", "./logs/a.log", "app-1.2/logs/a.log"},
        {"libprobeb.so", "libprobeb.so", "libprobeb.INI", "../b.log", "app-1.2/b.log"},
        {"libprobec.so", "libprobec", "libprobec.INI", ".c.log", "app-1.2c.log"},
        {"libprobed.so.1", "libprobed.so.1", "libprobed.so.INI", "./d.log", "app-1.2/d.log"},
    };
    TempFolder folder;
    fs::create_directories(folder.File("app-1.2"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string library = folder.File(std::string("app-1.2/") + c.file);
        CopyFile(SLOTLOG_PROBE_LIBRARY, library);
        WriteWholeFile(folder.File(std::string("app-1.2/") + c.ini),
                       IniText({"Enable=yes", std::string("File=") + c.logFile}));
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, handle) << dlerror();
        EXPECT_EQ(0u, StartModule(c.module, nullptr));
        std::string log = folder.File(c.log);
        EXPECT_STREQ(log.c_str(), fnLOGGetPath(c.module));
        EXPECT_EQ(DefaultReport(), ReportOf(log));
        dlclose(handle);
    }
}

// Only a "." in the file's own name starts its extension.
TEST(InitModule, ExtensionIsCutInTheFileNameOnly) {
    struct Case {
        const char* path;
        size_t dot;
    };
    const Case cases[] = {
        {"/opt/app-1.2/bin/tool", 21},
        {"/home/user/.local/bin/tool", 26},
        {"/usr/lib/libnet.so", 15},
        {"/usr/lib/libnet.so.1", 18},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.dot, PlatformExtensionDot(c.path, static_cast<uint32_t>(strlen(c.path))))
            << c.path;
    }
}

// /opt/app-1.2/bin/tool reads /opt/app-1.2/bin/tool.INI.
TEST(InitModule, ExecutableWithoutExtension) {
    TempFolder folder;
    std::string bin = folder.File("app-1.2/bin");
    fs::create_directories(bin);
    CopyFile(SLOTLOG_INIT_TOOL, bin + "/tool");
    WriteWholeFile(bin + "/tool.INI", IniText({"Enable=yes", "File=./logs/tool.log"}));
    ChildProcess tool;
    ASSERT_TRUE(tool.Start(bin + "/tool", {"tool"}));
    EXPECT_EQ(0, tool.Wait());
    EXPECT_EQ(DefaultReport(), ReportOf(bin + "/logs/tool.log"));
}

}  // namespace
