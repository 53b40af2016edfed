// fnLOGComment: a free text, split straight from the caller's memory.
#include "slotlog.h"

#include "entries/admission.h"
#include "entries/entry_layout.h"
#include "entries/piece_writer.h"
#include "logfile/log_format.h"

namespace {

const char kIndent[] = "        ";
static_assert(sizeof kIndent - 1 == ENTRY_COMMENT_INDENT, "the comment indent");
const uint32_t kPieceWidth = SLOTLOG_TEXT_WIDTH - (sizeof kIndent - 1);

}  // namespace

extern "C" SLOTLOG_API uint32_t SLOTLOG_CALL fnLOGComment(
    const char* moduleName, uint32_t moduleMaximum, const char* sourceFile,
    uint32_t sourceMaximum, uint32_t sourceLine, const char* comment, uint32_t commentMaximum) {
    uint32_t result;
    if (!AdmitEntry(ENTRY_COMMENT, moduleName, moduleMaximum, comment, commentMaximum,
                    &result)) {
        return result;
    }
    const EntrySource source = {moduleName, moduleMaximum, sourceFile, sourceMaximum, sourceLine};
    return WritePieces(&source, kIndent, kIndent, comment, commentMaximum, kPieceWidth);
}
