// The real slotlog.dll as an application meets it: loaded by the Windows
// loader (DllMain, the linked-in runtime), its exports found by name and by
// ordinal, its message table read from its own resources, and unloaded.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "slotlog.h"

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

}  // namespace
