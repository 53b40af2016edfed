// The real libslotlog.so as a plug-in host meets it: opened and closed with
// dlopen for the host's whole life, each time starting a module whose lines
// are mirrored to a listening monitor, and the host forking after it closed
// the library for the last time.
#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "slotlog.h"
#include "support/debug_capture.h"
#include "support/test_environment.h"

namespace {

typedef uint32_t (*InitCall)(const char*, uint32_t, const char*, uint32_t, uint32_t, const char*,
                             uint32_t);
typedef uint32_t (*CommentCall)(const char*, uint32_t, const char*, uint32_t, uint32_t,
                                const char*, uint32_t);

// What an open and close of the library could leave behind in the process.
struct Footprint {
    int descriptors;
    unsigned long mappedKb;
};

Footprint Measure() {
    Footprint now = {0, 0};
    DIR* fds = opendir("/proc/self/fd");
    if (fds != nullptr) {
        while (struct dirent* entry = readdir(fds)) {
            if (entry->d_name[0] != '.') ++now.descriptors;
        }
        closedir(fds);
    }
    FILE* maps = fopen("/proc/self/maps", "r");
    if (maps != nullptr) {
        unsigned long start = 0;
        unsigned long end = 0;
        char rest[4096];
        while (fscanf(maps, "%lx-%lx", &start, &end) == 2) {
            now.mappedKb += (end - start) / 1024;
            if (fgets(rest, sizeof rest, maps) == nullptr) break;
        }
        fclose(maps);
    }
    return now;
}

bool StartedOrStarting(uint32_t result) { return result == 0 || result == LOGERR_REINIT; }

// One plug-in's life: open, start the module (or find it started), mirror
// a line, close.
bool OpenUseClose(const std::string& ini) {
    void* library = dlopen(SLOTLOG_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    auto init = reinterpret_cast<InitCall>(dlsym(library, "fnLOGInit"));
    auto comment = reinterpret_cast<CommentCall>(dlsym(library, "fnLOGComment"));
    bool used = init != nullptr && comment != nullptr &&
                StartedOrStarting(init("PLUGIN", 7, __FILE__, sizeof __FILE__, __LINE__,
                                      ini.c_str(), 1024)) &&
                comment("PLUGIN", 7, __FILE__, sizeof __FILE__, __LINE__, "loaded", 7) == 0;
    return dlclose(library) == 0 && used;
}

TEST(SharedLibrary, OpenCloseCyclesLeaveNothingBehindAndForksGoOn) {
    TempFolder folder;
    const std::string ini = folder.File("plugin.ini");
    WriteWholeFile(ini, "[LOGInitSettings]\nEnable=yes\nFile=" + folder.File("plugin.log") +
                            "\nWrapAtMax=yes\nMaxLines=200\nUseOutputDebug=yes\n");
    DebugCapture monitor;
    ASSERT_TRUE(monitor.Active());
    // The first cycles load what the library itself needs, once.
    for (int cycle = 0; cycle < 10; ++cycle) ASSERT_TRUE(OpenUseClose(ini));
    ASSERT_FALSE(monitor.WaitFor(1).empty()) << "no mirrored line reached the monitor";
    const Footprint before = Measure();
    for (int cycle = 0; cycle < SLOTLOG_UNLOAD_CYCLES; ++cycle) {
        ASSERT_TRUE(OpenUseClose(ini)) << "cycle " << cycle << ": " << dlerror();
    }
    const Footprint after = Measure();
    EXPECT_EQ(before.descriptors, after.descriptors) << "open descriptors";
#ifndef SLOTLOG_SANITIZED
    // A sanitizer maps shadow and bookkeeping of its own at every dlopen.
    EXPECT_LT(after.mappedKb, before.mappedKb + 1024)
        << "mapped " << before.mappedKb << " kB before, " << after.mappedKb << " kB after "
        << SLOTLOG_UNLOAD_CYCLES << " cycles";
#endif

    // A dlclose leaves the library loaded: the module started at the first
    // load is still started, with its log, at the next.
    void* library = dlopen(SLOTLOG_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library);
    auto path = reinterpret_cast<const char* (*)(const char*)>(dlsym(library, "fnLOGGetPath"));
    ASSERT_NE(nullptr, path);
    EXPECT_STREQ(folder.File("plugin.log").c_str(), path("PLUGIN"));
    ASSERT_EQ(0, dlclose(library));

    // The library's fork handlers are still registered with the C library:
    // they must still be there to run.
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) _exit(0);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

}  // namespace
