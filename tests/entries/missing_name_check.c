/* Compiled, not run, as C and as C++: uses caller macros with
   MODULE_SHORTNAME defined before the header, after it, or not at all,
   where the compiler must stop with the header's message (ENTER_ONLY: with
   the C++ entry guard as the only use). */
#ifdef NAME_before
#  define MODULE_SHORTNAME "early"
#endif
#include "slotlog.h"
#ifdef NAME_after
#  define MODULE_SHORTNAME "late"
#endif

#ifndef ENTER_ONLY
uint32_t commented(void) { return SLOTLOG_COMMENT("x"); }
#endif

#ifdef __cplusplus
void entered() { SLOTLOG_ENTER(); }
#endif
