/* Every caller macro, called once each from a C and from a C++ translation
   unit, recording the source line of each call. */
#ifndef SLOTLOG_TESTS_ENTRIES_MACRO_CALLS_H
#define SLOTLOG_TESTS_ENTRIES_MACRO_CALLS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { MACRO_CALLS = 8 };

struct MacroRun {
    const char* file;
    const char* function;
    unsigned lines[MACRO_CALLS];
    uint32_t init;
    uint32_t results[MACRO_CALLS]; /* the entry guard gives none: 0 */
};

/* The module both translation units log for (their MODULE_SHORTNAME). */
extern const char* g_macroModule;

/* SLOTLOG_INIT with the INI file given, then every other macro. */
void macro_calls_c(const char* iniFile, struct MacroRun* run);
void macro_calls_cpp(const char* iniFile, struct MacroRun* run);

#ifdef __cplusplus
}
#endif

#endif /* SLOTLOG_TESTS_ENTRIES_MACRO_CALLS_H */
