/* Compiled, not run: with FORMAT_MISMATCH defined the compiler must refuse
   the calls (-Werror=format), without it it must accept them. */
#include "slotlog.h"

#ifdef FORMAT_MISMATCH
#  define VALUE "seven"
#else
#  define VALUE 7
#endif

void format_check(void) {
    fnLOGVariable("m", 260, __FILE__, 260, __LINE__, "n", 260, "%d", VALUE);
    fnLOGFunctionParam("m", 260, __FILE__, 260, __LINE__, "f", 260, "%d", VALUE);
}
