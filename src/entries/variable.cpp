// fnLOGVariable: a variable's value under its name.
#include <stdarg.h>

#include "slotlog.h"

#include "entries/entry_layout.h"
#include "entries/named_value.h"

extern "C" SLOTLOG_API uint32_t SLOTLOG_CALL fnLOGVariable(
    const char* moduleName, uint32_t moduleMaximum, const char* sourceFile,
    uint32_t sourceMaximum, uint32_t sourceLine, const char* variableName,
    uint32_t variableMaximum, const char* format, ...) {
    const EntrySource source = {moduleName, moduleMaximum, sourceFile, sourceMaximum, sourceLine};
    va_list arguments;
    va_start(arguments, format);
    uint32_t result =
        LogNamedValue(ENTRY_VARIABLE, ENTRY_VARIABLE_INDENT, &source, variableName, variableMaximum, format,
                      arguments);
    va_end(arguments);
    return result;
}
