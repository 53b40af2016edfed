// fnLOGFunction: one line with the function's name.
#include "slotlog.h"

#include "entries/admission.h"
#include "entries/entry_layout.h"
#include "entries/next_piece.h"
#include "logfile/record_writer.h"

extern "C" SLOTLOG_API uint32_t SLOTLOG_CALL fnLOGFunction(
    const char* moduleName, uint32_t moduleMaximum, const char* sourceFile,
    uint32_t sourceMaximum, uint32_t sourceLine, const char* functionName,
    uint32_t functionMaximum) {
    uint32_t result;
    // The filter sees the whole name as passed, not the cut one.
    if (!AdmitEntry(ENTRY_FUNCTION, moduleName, moduleMaximum, functionName, functionMaximum,
                    &result)) {
        return result;
    }
    char name[ENTRY_NAME_WIDTH + 1];
    uint32_t restMaximum;
    NextPiece(functionName, functionMaximum, ENTRY_NAME_WIDTH, name, sizeof name, &restMaximum);
    return WriteRecord(moduleName, moduleMaximum, sourceFile, sourceMaximum, sourceLine, name,
                       sizeof name, 1);
}
