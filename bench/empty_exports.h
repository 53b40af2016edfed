/* Exports of a shared library of their own that return at once, with the
   signatures of fnLOGComment and fnLOGFunction: the floor of a call into a
   shared library that the turned-away entries are set beside. */
#ifndef SLOTLOG_BENCH_EMPTY_EXPORTS_H
#define SLOTLOG_BENCH_EMPTY_EXPORTS_H

#include "slotlog.h"

#if defined(_WIN32)
#  if defined(SLOTLOG_EMPTY_BUILD)
#    define EMPTY_API __declspec(dllexport)
#  else
#    define EMPTY_API __declspec(dllimport)
#  endif
#else
#  define EMPTY_API SLOTLOG_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

EMPTY_API uint32_t SLOTLOG_CALL emptyComment(const char* moduleName, uint32_t moduleMaximum,
                                            const char* sourceFile, uint32_t sourceMaximum,
                                            uint32_t sourceLine, const char* comment,
                                            uint32_t commentMaximum);
EMPTY_API uint32_t SLOTLOG_CALL emptyFunction(const char* moduleName, uint32_t moduleMaximum,
                                             const char* sourceFile, uint32_t sourceMaximum,
                                             uint32_t sourceLine, const char* functionName,
                                             uint32_t functionMaximum);

#ifdef __cplusplus
}
#endif

/* The caller macros' calls, made of the empty exports. */
#define EMPTY_COMMENT(text)                                                              \
    emptyComment(MODULE_SHORTNAME, SLOTLOG_NAME_MAXIMUM, __FILE__, (uint32_t)sizeof(__FILE__), \
                 (uint32_t)__LINE__, (text), SLOTLOG_NO_LIMIT)
#define EMPTY_ENTER()                                                                     \
    emptyFunction(MODULE_SHORTNAME, SLOTLOG_NAME_MAXIMUM, __FILE__, (uint32_t)sizeof(__FILE__), \
                  (uint32_t)__LINE__, __func__, SLOTLOG_NO_LIMIT)

#endif /* SLOTLOG_BENCH_EMPTY_EXPORTS_H */
