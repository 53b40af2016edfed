/* Every caller macro with logging compiled out, from C and from C++: each
   argument is a call that counts itself, so an evaluated argument shows. */
#ifndef SLOTLOG_TESTS_ENTRIES_COMPILED_OUT_H
#define SLOTLOG_TESTS_ENTRIES_COMPILED_OUT_H

#define SLOTLOG_DISABLE
#include "slotlog.h"

#include <stdio.h>

static int g_evaluated = 0;

static const char* Counted(const char* text) {
    ++g_evaluated;
    return text;
}

/* The calls of both languages but SLOTLOG_ENTER, whose form differs; ORs
   their results together. */
static uint32_t CallEveryMacro(void) {
    int logged = 7; /* used only by a macro: must not draw an unused warning */
    uint32_t results = 0;
    results |= SLOTLOG_INIT(Counted("app.ini"));
    results |= SLOTLOG_FUNCTION(Counted("Open"));
    results |= SLOTLOG_PARAMS(Counted("a=%d b=%s"), ++g_evaluated, Counted("two"));
    results |= SLOTLOG_PARAMS("no arguments");
    results |= SLOTLOG_VARIABLE(Counted("logged"), "%d", logged);
    results |= SLOTLOG_COMMENT(Counted("cache miss"));
    results |= SLOTLOG_ERROR(Counted("E42"), Counted("disk full"));
    results |= SLOTLOG_NUMERROR(++g_evaluated, Counted("open failed"));
    SLOTLOG_COMMENT(Counted("a statement, its result left unused"));
    return results;
}

/* 0 when nothing was evaluated and every macro gave 0. */
static int Verdict(const char* language, uint32_t results) {
    if (results != 0 || g_evaluated != 0) {
        printf("%s: results %u, %d arguments evaluated\n", language, (unsigned)results,
               g_evaluated);
        return 1;
    }
    printf("%s: every macro compiled out\n", language);
    return 0;
}

#endif /* SLOTLOG_TESTS_ENTRIES_COMPILED_OUT_H */
