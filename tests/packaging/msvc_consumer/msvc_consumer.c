/* A program built the MSVC way (clang-cl, lld-link) against slotlog.lib,
   without a C runtime: its own entry point, kernel32 only. Compiled as C
   (msvc_consumer.c) and as C++ (msvc_consumer.cpp). It logs through the
   caller macros with a literal module name, through a call by name and
   through a call by ordinal (GetProcAddress), checks each result, and says
   "ok" or what failed on its standard output; its exit code is the number
   of failures. Its INI file lies beside it (SLOTLOG_INIT(NULL)), with
   FilterComments=*by *. */
#include <slotlog.h>

#include "kernel32_calls.h"

typedef uint32_t(SLOTLOG_CALL* CommentCall)(const char*, uint32_t, const char*, uint32_t,
                                             uint32_t, const char*, uint32_t);

static uint32_t failures;

static void Say(const char* text) {
    uint32_t written;
    WriteFile(GetStdHandle(KERNEL32_STD_OUTPUT), text, (uint32_t)lstrlenA(text), &written, 0);
}

static void Expect(uint32_t result, uint32_t expected, const char* what) {
    if (result == expected) return;
    Say("failed: ");
    Say(what);
    Say("\n");
    ++failures;
}

static uint32_t EnteredFunction(int argument) {
    SLOTLOG_ENTER();
    return SLOTLOG_PARAMS("argument=%d", argument);
}

#ifdef __cplusplus
extern "C"
#endif
void __cdecl ConsumerStart(void) {
    int round;
    Kernel32Handle library;
    CommentCall byOrdinal;
    const char* path;

    /* Not started yet: LOGERR_NOT_INITIALIZED each time, reported once for
       the one call site, which remembers the answer. */
    for (round = 0; round < 3; ++round) {
        Expect(SLOTLOG_COMMENT("comment before the start"), LOGERR_NOT_INITIALIZED,
               "SLOTLOG_COMMENT before SLOTLOG_INIT");
    }
    Expect(SLOTLOG_INIT(0), 0, "SLOTLOG_INIT");
    Expect((uint32_t)fnLOGEnabled(MODULE_SHORTNAME), 1, "fnLOGEnabled");

    Expect(SLOTLOG_COMMENT("comment by macro"), 0, "SLOTLOG_COMMENT");
    for (round = 0; round < 3; ++round) {
        /* FilterComments turns it away: 0, and nothing is written. */
        Expect(SLOTLOG_COMMENT("comment turned away"), 0, "SLOTLOG_COMMENT turned away");
    }
    Expect(SLOTLOG_VARIABLE("count", "%d", 42), 0, "SLOTLOG_VARIABLE");
    Expect(SLOTLOG_ERROR("E42", "error by macro"), 0, "SLOTLOG_ERROR");
    Expect(SLOTLOG_NUMERROR(-7, "numbered error by macro"), 0, "SLOTLOG_NUMERROR");
    Expect(EnteredFunction(5), 0, "SLOTLOG_ENTER and SLOTLOG_PARAMS");

    Expect(fnLOGComment(MODULE_SHORTNAME, SLOTLOG_NAME_MAXIMUM, __FILE__, sizeof __FILE__,
                        __LINE__, "comment by name", SLOTLOG_NO_LIMIT),
           0, "fnLOGComment");

    library = GetModuleHandleA("slotlog.dll");
    byOrdinal = (CommentCall)GetProcAddress(library, (const char*)(uintptr_t)6);
    if (byOrdinal == 0) {
        Expect(1, 0, "fnLOGComment at ordinal 6");
    } else {
        Expect(byOrdinal(MODULE_SHORTNAME, SLOTLOG_NAME_MAXIMUM, __FILE__, sizeof __FILE__,
                         __LINE__, "comment by ordinal", SLOTLOG_NO_LIMIT),
               0, "fnLOGComment by ordinal");
    }
    path = fnLOGGetPath(MODULE_SHORTNAME);
    Expect(path != 0 && path[0] != '\0', 1, "fnLOGGetPath");

    Say(failures == 0 ? "ok\n" : "failures\n");
    ExitProcess(failures);
}
