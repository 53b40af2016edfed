/* Compiled, not run: with FORMAT_MISMATCH defined the compiler must refuse
   the calls (-Werror=format), without it it must accept them. The caller
   macros are checked as well, also with logging compiled out
   (COMPILED_OUT), where they evaluate nothing but still check formats. */
#ifdef COMPILED_OUT
#  define SLOTLOG_DISABLE
#endif
#define MODULE_SHORTNAME "m"
#include "slotlog.h"

#ifdef FORMAT_MISMATCH
#  define VALUE "seven"
#else
#  define VALUE 7
#endif

#ifndef COMPILED_OUT
void format_check(void) {
    fnLOGVariable("m", 260, __FILE__, 260, __LINE__, "n", 260, "%d", VALUE);
    fnLOGFunctionParam("m", 260, __FILE__, 260, __LINE__, "f", 260, "%d", VALUE);
}
#endif

uint32_t macro_format_check(void) {
    return SLOTLOG_VARIABLE("n", "%d", VALUE) | SLOTLOG_PARAMS("%d", VALUE);
}
