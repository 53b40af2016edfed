/* With SLOTLOG_DISABLE, a C program that uses every caller macro, without
   MODULE_SHORTNAME, links without the library and evaluates no argument. */
#include "compiled_out.h"

_Static_assert(_Generic(SLOTLOG_COMMENT("x"), uint32_t: 1, default: 0),
               "a compiled-out macro is a uint32_t");

static uint32_t Entered(void) {
    uint32_t result = SLOTLOG_ENTER(); /* an expression in C */
    SLOTLOG_ENTER();
    return result;
}

int main(void) { return Verdict("C", CallEveryMacro() | Entered()); }
