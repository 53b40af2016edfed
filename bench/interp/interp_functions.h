/* The small functions of one module of the interpreter-shaped benchmark: 48
   functions in the manner of an interpreter's C API, each entered with
   SLOTLOG_ENTER() (nothing in the uninstrumented build, INTERP_PLAIN) and
   doing a few loads and stores on the state. A module defines
   INTERP_PREFIX (its functions' name prefix) and MODULE_SHORTNAME, then
   INTERP_EACH(INTERP_DEFINE) and a table of them. */
#ifndef SLOTLOG_BENCH_INTERP_FUNCTIONS_H
#define SLOTLOG_BENCH_INTERP_FUNCTIONS_H

#include "slotlog.h"

#if defined(_WIN32)
#  define INTERP_EXPORT __declspec(dllexport)
#  define INTERP_IMPORT __declspec(dllimport)
#else
#  define INTERP_EXPORT __attribute__((visibility("default")))
#  define INTERP_IMPORT
#endif

enum { INTERP_MODULE_FUNCTIONS = 48, INTERP_STACK = 64 };

typedef struct InterpState {
    int stack[INTERP_STACK];
    unsigned top;
} InterpState;

typedef int (*InterpFunction)(InterpState* state, int value);

#ifdef INTERP_PLAIN
#  define INTERP_ENTER() ((void)0)
#else
#  define INTERP_ENTER() SLOTLOG_ENTER()
#endif

#define INTERP_JOIN2(a, b) a##b
#define INTERP_JOIN(a, b) INTERP_JOIN2(a, b)
#define INTERP_NAME(i) INTERP_JOIN(INTERP_PREFIX, i)

/* Pushes a value derived from its argument and gives back one from below. */
#define INTERP_DEFINE(i)                                                   \
    static int INTERP_NAME(i)(InterpState * state, int value) {            \
        INTERP_ENTER();                                                    \
        state->stack[state->top % INTERP_STACK] = value * (i + 1) + state->top; \
        state->top++;                                                      \
        return state->stack[(state->top + i) % INTERP_STACK] ^ value;      \
    }
#define INTERP_ENTRY(i) INTERP_NAME(i),

#define INTERP_EACH(X)                                                              \
    X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) \
    X(15) X(16) X(17) X(18) X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27)   \
    X(28) X(29) X(30) X(31) X(32) X(33) X(34) X(35) X(36) X(37) X(38) X(39) X(40)   \
    X(41) X(42) X(43) X(44) X(45) X(46) X(47)

/* Starts logging for the module with the INI file (nothing when logging is
   not built in) and gives its functions. */
#define INTERP_MODULE(api, entryName)                                        \
    INTERP_EACH(INTERP_DEFINE)                                               \
    static const InterpFunction interpFunctions[] = {INTERP_EACH(INTERP_ENTRY)}; \
    api const InterpFunction* entryName(const char* iniFile) {               \
        INTERP_START(iniFile);                                               \
        return interpFunctions;                                              \
    }

#ifdef INTERP_PLAIN
#  define INTERP_START(iniFile) ((void)(iniFile))
#else
#  define INTERP_START(iniFile) ((void)SLOTLOG_INIT(iniFile))
#endif

#ifdef __cplusplus
extern "C" {
#endif
INTERP_IMPORT const InterpFunction* interp_part_a(const char* iniFile);
INTERP_IMPORT const InterpFunction* interp_part_b(const char* iniFile);
const InterpFunction* interp_main_part(const char* iniFile);
#ifdef __cplusplus
}
#endif

#endif /* SLOTLOG_BENCH_INTERP_FUNCTIONS_H */
