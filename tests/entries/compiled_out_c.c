/* With SLOTLOG_DISABLE, a C program that uses every caller macro, without
   MODULE_SHORTNAME, links without the library and evaluates no argument. */
#include "compiled_out.h"

_Static_assert(_Generic(SLOTLOG_COMMENT("x"), uint32_t: 1, default: 0),
               "a compiled-out macro is a uint32_t");

/* A declaration, first in the body with declarations after it (C89). */
static uint32_t Entered(void) {
    SLOTLOG_ENTER(); uint32_t result = SLOTLOG_JOIN_(slotlogEntry_, __LINE__);
    int unused_after = 0;
    (void)unused_after;
    return result;
}

int main(void) { return Verdict("C", CallEveryMacro() | Entered()); }
