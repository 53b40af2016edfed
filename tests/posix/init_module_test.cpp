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

// A library is started under its file's name, or that name without its
// version, or without ".so" and its version; its INI name drops ".so" and
// the version, never a "." of a folder.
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
        {"libprobed.so.1", "libprobed.so.1", "libprobed.INI", "./d.log", "app-1.2/d.log"},
        {"libprobe5.4.so.0", "libprobe5.4", "libprobe5.4.INI", "./e.log", "app-1.2/e.log"},
        {"libprobef.so.1.2.3", "libprobef.so", "libprobef.INI", "./f.log", "app-1.2/f.log"},
        {"libprobeg-2.0.so", "libprobeg-2.0", "libprobeg-2.0.INI", "./g.log", "app-1.2/g.log"},
        {"probeh.plugin", "probeh.plugin", "probeh.plugin.INI", "./h.log", "app-1.2/h.log"},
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

// Names that only look like a loaded library's are not it.
TEST(InitModule, OtherNamesDoNotFindTheLibrary) {
    struct Case {
        const char* file;
        const char* module;
    };
    const Case cases[] = {
        {"libprobem5.4.so.0", "libprobem5"},            // a "." of the stem is no suffix
        {"libproben.so.1.2", "libproben.so.1"},        // a part of the version
        {"libprobeo.so.1a", "libprobeo"},              // not a version
        {"libprobep.so", "libprobep.so.1"},            // a version it does not have
        {"probeq.plugin", "probeq"},                   // only ".so" is ever dropped
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        std::string library = folder.File(c.file);
        CopyFile(SLOTLOG_PROBE_LIBRARY, library);
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, handle) << dlerror();
        EXPECT_EQ(LOGERR_INVALID_MODULE_NAME, StartModule(c.module, nullptr));
        dlclose(handle);
    }
}

// Where ".INI" goes on a path that is not this program's: a library's
// ".so" and version are cut, nothing else, and never in a folder.
TEST(InitModule, IniNameCutsOnlyALibrarySuffix) {
    struct Case {
        const char* path;
        size_t cut;
    };
    const Case cases[] = {
        {"/opt/app-1.2/bin/tool", 21},
        {"/home/user/.local/bin/tool", 26},
        {"/usr/bin/lua5.4", 15},
        {"/usr/lib/libnet.so", 15},
        {"/usr/lib/libnet.so.1", 15},
        {"/usr/lib/liblua5.4.so.0", 18},
        {"/usr/lib/libssl.so.1.1", 15},
        {"/usr/lib/libfoo-2.0.so", 19},
        {"/usr/lib/x.so.1a", 16},
        {"/usr/lib/x.so.", 14},
        {"/usr/lib/.so", 12},
        {"/usr/lib.so/x", 13},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.cut, PlatformExtensionDot(c.path, static_cast<uint32_t>(strlen(c.path))))
            << c.path;
    }
}

// An executable is found by its whole file name only and reads that name
// with ".INI": tool5.4 reads tool5.4.INI, even a tool.so.1 reads
// tool.so.1.INI.
TEST(InitModule, ExecutableKeepsItsWholeName) {
    struct Case {
        const char* file;    // in app-1.2/bin
        const char* module;  // the name it starts itself under
        int result;          // fnLOGInit's
    };
    const Case cases[] = {
        {"tool", "tool", 0},
        {"tool5.4", "tool5.4", 0},
        {"tool.so.1", "tool.so.1", 0},
        {"tool6.4", "tool6", LOGERR_INVALID_MODULE_NAME},
        {"tool7.so", "tool7", LOGERR_INVALID_MODULE_NAME},
    };
    TempFolder folder;
    std::string bin = folder.File("app-1.2/bin");
    fs::create_directories(bin);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string program = bin + "/" + c.file;
        std::string log = bin + "/logs/" + c.file + ".log";
        CopyFile(SLOTLOG_INIT_TOOL, program);
        WriteWholeFile(program + ".INI",
                       IniText({"Enable=yes", std::string("File=./logs/") + c.file + ".log"}));
        ChildProcess tool;
        ASSERT_TRUE(tool.Start(program, {c.module}));
        EXPECT_EQ(c.result, tool.Wait());
        if (c.result == 0) {
            EXPECT_EQ(DefaultReport(), ReportOf(log));
        } else {
            EXPECT_FALSE(FileExists(log));
        }
    }
}

}  // namespace
