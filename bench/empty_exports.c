/* The empty exports: each returns 0 and touches none of its arguments. */
#define SLOTLOG_EMPTY_BUILD
#include "empty_exports.h"

/* SLOTLOG_EMPTY_BUILD, set before the header is read, makes this an export on Windows, where
   callers see an import. The signature must stay that of the header's declaration. */
uint32_t SLOTLOG_CALL emptyComment(const char* moduleName, uint32_t moduleMaximum,
                                   const char* sourceFile, uint32_t sourceMaximum,
                                   uint32_t sourceLine, const char* comment,
                                   uint32_t commentMaximum) {
    (void)moduleName, (void)moduleMaximum, (void)sourceFile, (void)sourceMaximum;
    (void)sourceLine, (void)comment, (void)commentMaximum;
    return 0;
}

/* EMPTY_ENTER passes __func__ here. The casts to void only keep the compiler from warning of
   unused parameters. */
uint32_t SLOTLOG_CALL emptyFunction(const char* moduleName, uint32_t moduleMaximum,
                                    const char* sourceFile, uint32_t sourceMaximum,
                                    uint32_t sourceLine, const char* functionName,
                                    uint32_t functionMaximum) {
    (void)moduleName, (void)moduleMaximum, (void)sourceFile, (void)sourceMaximum;
    (void)sourceLine, (void)functionName, (void)functionMaximum;
    return 0;
}
