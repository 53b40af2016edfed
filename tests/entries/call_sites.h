/* Caller macros at call sites of their own, for modules whose names are
   literals or const char arrays, so that each site remembers its
   turned-away answers. Each
   function calls every macro but SLOTLOG_INIT once, at the same sites every
   time, and stores the results in the order of SITE_MACROS. */
#ifndef SLOTLOG_TESTS_ENTRIES_CALL_SITES_H
#define SLOTLOG_TESTS_ENTRIES_CALL_SITES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* SLOTLOG_ENTER, SLOTLOG_FUNCTION("Explicit"), SLOTLOG_PARAMS,
   SLOTLOG_VARIABLE("n"), SLOTLOG_COMMENT("site comment"), SLOTLOG_ERROR,
   SLOTLOG_NUMERROR; the C++ entry guard's result is its Result(). */
enum { SITE_MACROS = 7 };

/* How many format arguments, error codes and messages the calls evaluated. */
extern int g_siteArguments;

/* For the modules "site_late_c" and "site_late_cpp". */
void site_late_c(uint32_t* results);
void site_late_cpp(uint32_t* results);
/* For "site_quiet_c" and "site_quiet_cpp". */
void site_quiet_c(uint32_t* results);
void site_quiet_cpp(uint32_t* results);
/* The same for "site_array_c", "site_array_cpp", "site_array_quiet_c" and
   "site_array_quiet_cpp", named by const char arrays. */
void site_array_c(uint32_t* results);
void site_array_cpp(uint32_t* results);
void site_array_quiet_c(uint32_t* results);
void site_array_quiet_cpp(uint32_t* results);
/* SLOTLOG_COMMENT("race comment") for "site_race". */
uint32_t site_race_comment(void);

#ifdef __cplusplus
}
#endif

#endif /* SLOTLOG_TESTS_ENTRIES_CALL_SITES_H */
