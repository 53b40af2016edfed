/* The caller macros from C. Each call stands on one line with __LINE__.
   The module's name is a variable, whose call sites ask the library every
   time: said here, so that the compiler does not warn. */
#define MODULE_SHORTNAME g_macroModule
#define SLOTLOG_UNCACHED_NAME
#include "slotlog.h"

#include "macro_calls.h"

void macro_calls_c(const char* iniFile, struct MacroRun* run) {
    int n = 7;
    run->file = __FILE__;
    run->function = __func__;
    run->init = SLOTLOG_INIT(iniFile);
    run->lines[0] = __LINE__; SLOTLOG_ENTER(); run->results[0] = SLOTLOG_JOIN_(slotlogEntry_, __LINE__);
    run->lines[1] = __LINE__; run->results[1] = SLOTLOG_FUNCTION("Explicit");
    run->lines[2] = __LINE__; run->results[2] = SLOTLOG_PARAMS("a=%d b=%s", 1, "two");
    run->lines[3] = __LINE__; run->results[3] = SLOTLOG_VARIABLE("n", "%d", n);
    run->lines[4] = __LINE__; run->results[4] = SLOTLOG_COMMENT("cache miss");
    run->lines[5] = __LINE__; run->results[5] = SLOTLOG_ERROR("E42", "disk full");
    run->lines[6] = __LINE__; run->results[6] = SLOTLOG_NUMERROR(-42, "open failed");
    run->lines[7] = __LINE__; run->results[7] = SLOTLOG_PARAMS("no arguments");
}
