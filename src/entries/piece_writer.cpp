#include "entries/piece_writer.h"

#include "entries/next_piece.h"
#include "frame/report.h"
#include "logfile/record_writer.h"

uint32_t WritePieces(const EntrySource* source, const char* firstHead, const char* laterHead,
                     const char* text, uint32_t maximum, uint32_t width) {
    char piece[SLOTLOG_TEXT_CAPACITY];
    char line[SLOTLOG_TEXT_CAPACITY];
    const char* head = firstHead;
    uint32_t firstPiece = 1;
    const char* rest = text;
    uint32_t restMaximum = maximum;
    do {
        rest = NextPiece(rest, restMaximum, width, piece, sizeof piece, &restMaximum);
        FormatBounded(line, sizeof line, sizeof line, "%s%s", head, piece);
        uint32_t result = WriteRecord(source->moduleName, source->moduleMaximum,
                                      source->sourceFile, source->sourceMaximum,
                                      source->sourceLine, line, sizeof line, firstPiece);
        if (result != 0) return result;
        head = laterHead;
        firstPiece = 0;
    } while (rest != nullptr);
    return 0;
}
