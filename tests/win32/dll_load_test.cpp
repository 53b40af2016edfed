// The real slotlog.dll as an application meets it: loaded by the Windows
// loader (DllMain, the linked-in runtime), its exports found by name and by
// ordinal, its message table read from its own resources, and unloaded.
#include <windows.h>
#include <psapi.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/debug_monitor.h"
#include "slotlog.h"
#include "support/debug_capture.h"
#include "support/test_environment.h"

namespace {

typedef int32_t(SLOTLOG_CALL* SwitchQuery)(const char*);
typedef const char*(SLOTLOG_CALL* PathQuery)(const char*);

struct Export {
    const char* name;
    WORD ordinal;
};

const Export kQueries[] = {
    {"fnLOGEnabled", 9},
    {"fnLOGWaveEnabled", 10},
    {"fnLOGGetPath", 11},
};

FARPROC ByOrdinal(HMODULE dll, WORD ordinal) {
    return GetProcAddress(dll, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(ordinal)));
}

// FARPROC to the export's real type; void (*)() is the neutral step.
template <typename Function>
Function As(FARPROC address) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

// The test program's folder holds a copy of the DLL.
HMODULE LoadSlotlog() { return LoadLibraryA("slotlog.dll"); }

TEST(Dll, ExportsByNameAndOrdinalAreOneFunction) {
    HMODULE dll = LoadSlotlog();
    ASSERT_NE(nullptr, dll) << "LoadLibrary failed: " << GetLastError();
    for (const Export& e : kQueries) {
        FARPROC byName = GetProcAddress(dll, e.name);
        EXPECT_NE(nullptr, byName) << e.name;
        EXPECT_EQ(byName, ByOrdinal(dll, e.ordinal)) << e.name;
    }
    EXPECT_EQ(nullptr, GetProcAddress(dll, "_fnLOGEnabled"));
    EXPECT_EQ(nullptr, GetProcAddress(dll, "LibraryLoad"));  // internals stay inside
    EXPECT_TRUE(FreeLibrary(dll));
}

TEST(Dll, QueriesAnswerForUnknownModulesAcrossReloads) {
    for (int round = 0; round < 2; ++round) {  // unload frees, a new load starts over
        HMODULE dll = LoadSlotlog();
        ASSERT_NE(nullptr, dll) << "round " << round;
        auto enabled = As<SwitchQuery>(ByOrdinal(dll, 9));
        auto wave = As<SwitchQuery>(ByOrdinal(dll, 10));
        auto path = As<PathQuery>(ByOrdinal(dll, 11));
        ASSERT_TRUE(enabled != nullptr && wave != nullptr && path != nullptr);
        EXPECT_EQ(0, enabled("unknown"));
        EXPECT_EQ(0, wave(nullptr));
        EXPECT_EQ(nullptr, path("unknown"));
        EXPECT_TRUE(FreeLibrary(dll));
    }
}

TEST(Dll, CarriesTheMessageTable) {
    HMODULE dll = LoadSlotlog();
    ASSERT_NE(nullptr, dll);
#define SLOTLOG_MESSAGE(number, name, text)                                 \
    {                                                                       \
        char loaded[1024] = "";                                             \
        int length = LoadStringA(dll, number, loaded, sizeof loaded);       \
        EXPECT_STREQ(text, loaded) << #name;                                \
        EXPECT_EQ(static_cast<int>(sizeof(text) - 1), length) << #name;     \
    }
#include "messages.inc"
#undef SLOTLOG_MESSAGE
    char loaded[16] = "garbage";
    EXPECT_EQ(0, LoadStringA(dll, 15, loaded, sizeof loaded));
    EXPECT_TRUE(FreeLibrary(dll));
}

typedef uint32_t(SLOTLOG_CALL* InitCall)(const char*, uint32_t, const char*, uint32_t, uint32_t,
                                          const char*, uint32_t);
typedef uint32_t(SLOTLOG_CALL* CommentCall)(const char*, uint32_t, const char*, uint32_t,
                                             uint32_t, const char*, uint32_t);

// The DLL's strings that a stalled viewer could not take, and no string
// after them: freeing the DLL tells the viewer how many, as a string of its
// own, which the monitor gives as a count with no string.
TEST(Dll, FreeingTellsTheViewerWhatWasDropped) {
    DebugMonitor* viewer = nullptr;
    char error[256];
    ASSERT_EQ(DEBUG_MONITOR_OPENED, DebugMonitorOpen(&viewer, error, sizeof error)) << error;
    HMODULE dll = LoadSlotlog();
    ASSERT_NE(nullptr, dll);
    auto comment = As<CommentCall>(ByOrdinal(dll, 6));
    // Each reports one "****LOG ERROR" string: the module was never started.
    const int sent = 20;
    for (int n = 0; n < sent; ++n) {
        comment("NEVER", 6, __FILE__, sizeof __FILE__, __LINE__, "x", 2);
    }
    const uint32_t self = GetCurrentProcessId();
    static char data[65536];
    uint32_t sender = 0, missed = 0;
    int queued = 0;  // what the buffer took while nobody read it
    while (DebugMonitorReceive(viewer, data, sizeof data, &sender, &missed, 200) >= 0) {
        queued += sender == self;
    }
    EXPECT_TRUE(FreeLibrary(dll));
    long told = -1;
    uint32_t count = 0;
    for (int tries = 0; tries < 50 && told < 0; ++tries) {
        long received = DebugMonitorReceive(viewer, data, sizeof data, &sender, &missed, 200);
        if (received >= 0 && sender == self && missed != 0) {
            told = received;
            count = missed;
        }
    }
    DebugMonitorClose(viewer);
    EXPECT_GT(queued, 0);
    EXPECT_LT(queued, sent);
    EXPECT_EQ(0, told) << "the count came with a string";
    EXPECT_EQ(static_cast<uint32_t>(sent - queued), count);
}

// The name of the shared block of the file at `path` (the named mapping
// through which its writers share their syncs), from the file's identity.
std::string SharedBlockName(const std::string& path) {
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = CreateFileA(path.c_str(), 0, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION identity = {};
    bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &identity);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!known) return "";
    char name[64];
    const unsigned long long index =
        static_cast<unsigned long long>(identity.nFileIndexHigh) << 32 | identity.nFileIndexLow;
    snprintf(name, sizeof name, "Local\\slotlog-%08lx-%016llx",
             static_cast<unsigned long>(identity.dwVolumeSerialNumber), index);
    return name;
}

bool SharedBlockExists(const std::string& name) {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
    if (mapping == nullptr) return false;
    CloseHandle(mapping);
    return true;
}

// A log file's shared block lives while a process keeps it: the DLL keeps
// it once it has written, and nothing of it is left once the last process
// that had it frees the DLL (or ends), so no sweep is needed on Windows.
TEST(Dll, AFilesSharedBlockEndsWithItsLastWriter) {
    TempFolder folder;
    const std::string ini = folder.File("block.ini");
    const std::string log = folder.File("block.log");
    WriteWholeFile(ini, "[LOGInitSettings]\r\nEnable=yes\r\nFile=" + log +
                            "\r\nUseOutputDebug=no\r\n");
    HMODULE dll = LoadSlotlog();
    ASSERT_NE(nullptr, dll);
    auto init = As<InitCall>(ByOrdinal(dll, 2));
    auto comment = As<CommentCall>(ByOrdinal(dll, 6));
    ASSERT_EQ(0u, init("BLOCK", 6, __FILE__, sizeof __FILE__, __LINE__, ini.c_str(), 1024));
    ASSERT_EQ(0u, comment("BLOCK", 6, __FILE__, sizeof __FILE__, __LINE__, "a line", 7));
    const std::string name = SharedBlockName(log);
    ASSERT_NE("", name);
    EXPECT_TRUE(SharedBlockExists(name)) << name;
    EXPECT_TRUE(FreeLibrary(dll));
    EXPECT_FALSE(SharedBlockExists(name)) << name << " outlived its last writer";
}

// What a load and free of the DLL could leave behind in the process.
struct Footprint {
    DWORD tlsIndex;         // the lowest free TLS index
    DWORD handles;          // the handle count; 0 where the system gives none
    ULONG_PTR handleReach;  // the highest of kProbes new handles
    SIZE_T workingSet;
};

// Wine gives each new handle the lowest free value, and no handle count:
// each handle left open below the highest of a batch of new ones raises it.
// The batch is larger than the holes that come and go in the table.
const int kProbes = 256;

Footprint Measure() {
    Footprint now = {};
    now.tlsIndex = TlsAlloc();
    TlsFree(now.tlsIndex);
    GetProcessHandleCount(GetCurrentProcess(), &now.handles);
    HANDLE probes[kProbes];
    for (HANDLE& probe : probes) {
        probe = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ULONG_PTR value = reinterpret_cast<ULONG_PTR>(probe);
        if (value > now.handleReach) now.handleReach = value;
    }
    for (HANDLE probe : probes) CloseHandle(probe);
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    now.workingSet = counters.WorkingSetSize;
    return now;
}

// One plug-in's life: load, now and then start a module and write a line
// (mirrored to the debugger output), free.
bool LoadUseFree(int cycle, const std::string& ini) {
    HMODULE dll = LoadSlotlog();
    if (dll == nullptr) return false;
    bool used = true;
    if (cycle % 50 == 0) {
        auto init = As<InitCall>(ByOrdinal(dll, 2));
        auto comment = As<CommentCall>(ByOrdinal(dll, 6));
        used = init("PLUGIN", 7, __FILE__, sizeof __FILE__, __LINE__, ini.c_str(), 1024) == 0 &&
               comment("PLUGIN", 7, __FILE__, sizeof __FILE__, __LINE__, "loaded", 7) == 0;
    }
    return FreeLibrary(dll) && used;
}

// Plug-in hosts load and free a DLL for their whole life: each cycle must
// give back every TLS index, handle and page it took, with a debug-output
// viewer running (the DLL then opens what a string to it needs) and without.
TEST(Dll, LoadAndFreeCyclesLeaveNothingBehind) {
    TempFolder folder;
    const std::string ini = folder.File("plugin.ini");
    WriteWholeFile(ini, "[LOGInitSettings]\r\nEnable=yes\r\nFile=" + folder.File("plugin.log") +
                            "\r\nWrapAtMax=yes\r\nMaxLines=200\r\nUseOutputDebug=yes\r\n");
    for (bool withViewer : {false, true}) {
        SCOPED_TRACE(withViewer ? "viewer running" : "no viewer");
        std::unique_ptr<DebugCapture> viewer;
        if (withViewer) {
            viewer.reset(new DebugCapture);
            ASSERT_TRUE(viewer->Active());
        }
        // The first cycles load the system DLLs the library uses, once.
        for (int cycle = 0; cycle < 10; ++cycle) ASSERT_TRUE(LoadUseFree(cycle, ini));
        if (withViewer) {
            ASSERT_FALSE(viewer->WaitFor(1).empty()) << "no string reached the viewer";
        }
        const int kCycles = 3000;
        const Footprint before = Measure();
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            ASSERT_TRUE(LoadUseFree(cycle, ini)) << "cycle " << cycle << ": " << GetLastError();
        }
        const Footprint after = Measure();
        EXPECT_EQ(before.tlsIndex, after.tlsIndex) << "lowest free TLS index";
        EXPECT_EQ(before.handles, after.handles) << "handle count";
        EXPECT_EQ(before.handleReach, after.handleReach) << "highest of new handles";
        // A viewer in this process keeps every string it received.
        if (!withViewer) {
            EXPECT_LT(after.workingSet, before.workingSet + 64 * 1024)
                << "working set " << before.workingSet / 1024 << " kB before, "
                << after.workingSet / 1024 << " kB after " << kCycles << " cycles";
        }
    }
}

}  // namespace
