/* Compiled, not run, as C89, C++98 and later, with and without
   SLOTLOG_DISABLE: the header needs nothing included before it (NULL comes
   with it), and SLOTLOG_ENTER() stands first in a function body with the
   declarations after it, as C89 wants them. NAME_ARRAY: the module's name
   is a const char array, whose call sites remember their answers as a
   literal's do; NAME_POINTER: a pointer, about which the compiler warns. */
#if defined(NAME_ARRAY)
static const char kModuleName[] = "probe";
#  define MODULE_SHORTNAME kModuleName
#elif defined(NAME_POINTER)
const char* kModuleName = "probe";
#  define MODULE_SHORTNAME kModuleName
#else
#  define MODULE_SHORTNAME "probe"
#endif
#include <slotlog.h>

int started(void) {
    SLOTLOG_ENTER();
    uint32_t result = SLOTLOG_INIT(NULL);
    int count = 3;
    SLOTLOG_VARIABLE("count", "%d", count);
    SLOTLOG_COMMENT("started");
    return result == 0 ? 0 : 1;
}

int entered(int value) {
    SLOTLOG_ENTER();
    int doubled = value * 2;
    SLOTLOG_PARAMS("value=%d", value);
    return doubled;
}
