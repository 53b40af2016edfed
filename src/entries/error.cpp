// fnLOGErr and fnLOGNumErr: an error with its code. Never switched off or
// filtered while logging is on for the module.
#include "slotlog.h"

#include "entries/admission.h"
#include "entries/entry_layout.h"
#include "entries/next_piece.h"
#include "entries/piece_writer.h"
#include "frame/report.h"
#include "logfile/log_format.h"

namespace {

const uint32_t kCodeWidth = ENTRY_ERROR_CODE_WIDTH;
const uint32_t kHeadWidth = ENTRY_ERROR_HEAD_WIDTH;
const uint32_t kPieceWidth = SLOTLOG_TEXT_WIDTH - kHeadWidth;
static_assert(sizeof ENTRY_ERROR_MARK - 1 + 1 + kCodeWidth + 1 == kHeadWidth, "the error head");

// "****ERROR", the code text right-aligned in 5 characters (cut to its first
// five), then the message in pieces of 98 characters.
uint32_t WriteErrorEntry(const EntrySource* source, const char* errorCode,
                         uint32_t errorCodeMaximum, const char* message,
                         uint32_t messageMaximum) {
    char code[kCodeWidth + 1];
    uint32_t restMaximum;
    NextPiece(errorCode, errorCodeMaximum, kCodeWidth, code, sizeof code, &restMaximum);

    char head[SLOTLOG_TEXT_CAPACITY];
    char laterHead[SLOTLOG_TEXT_CAPACITY];
    FormatBounded(head, sizeof head, sizeof head, ENTRY_ERROR_MARK " %*s ", static_cast<int>(kCodeWidth),
                  code);
    FormatBounded(laterHead, sizeof laterHead, sizeof laterHead, "%*s",
                  static_cast<int>(kHeadWidth), "");
    return WritePieces(source, head, laterHead, message, messageMaximum, kPieceWidth);
}

}  // namespace

extern "C" SLOTLOG_API uint32_t SLOTLOG_CALL fnLOGErr(
    const char* moduleName, uint32_t moduleMaximum, const char* sourceFile,
    uint32_t sourceMaximum, uint32_t sourceLine, const char* errorCode,
    uint32_t errorCodeMaximum, const char* message, uint32_t messageMaximum) {
    uint32_t result;
    if (!AdmitEntry(ENTRY_ERROR, moduleName, moduleMaximum, nullptr, 0, &result)) return result;
    const EntrySource source = {moduleName, moduleMaximum, sourceFile, sourceMaximum, sourceLine};
    return WriteErrorEntry(&source, errorCode, errorCodeMaximum, message, messageMaximum);
}

extern "C" SLOTLOG_API uint32_t SLOTLOG_CALL fnLOGNumErr(
    const char* moduleName, uint32_t moduleMaximum, const char* sourceFile,
    uint32_t sourceMaximum, uint32_t sourceLine, int32_t errorNumber, const char* message,
    uint32_t messageMaximum) {
    uint32_t result;
    if (!AdmitEntry(ENTRY_ERROR, moduleName, moduleMaximum, nullptr, 0, &result)) return result;
    const EntrySource source = {moduleName, moduleMaximum, sourceFile, sourceMaximum, sourceLine};
    char code[16];  // "-2147483648" and its terminator fit
    FormatBounded(code, sizeof code, sizeof code, "%ld", static_cast<long>(errorNumber));
    return WriteErrorEntry(&source, code, sizeof code, message, messageMaximum);
}
