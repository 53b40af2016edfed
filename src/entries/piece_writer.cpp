#include "entries/piece_writer.h"

#include "entries/next_piece.h"
#include "frame/counted_string.h"
#include "frame/report.h"
#include "logfile/record_writer.h"

namespace {

// Where the pieces after the first come from: piece n starts n widths into
// the text, as the splitting loop would reach it.
struct LaterPieces {
    const char* laterHead;
    const char* text;
    uint32_t maximum;
    uint32_t width;
};

void LaterLineText(const void* context, uint32_t index, char* destination, uint32_t capacity) {
    const LaterPieces* pieces = static_cast<const LaterPieces*>(context);
    uint32_t offset = index * pieces->width;
    char piece[SLOTLOG_TEXT_CAPACITY];
    uint32_t restMaximum;
    NextPiece(pieces->text + offset, pieces->maximum - offset, pieces->width, piece, sizeof piece,
              &restMaximum);
    FormatBounded(destination, capacity, capacity, "%s%s", pieces->laterHead, piece);
}

}  // namespace

uint32_t WritePieces(const EntrySource* source, const char* firstHead, const char* laterHead,
                     const char* text, uint32_t maximum, uint32_t width) {
    char piece[SLOTLOG_TEXT_CAPACITY];
    char line[SLOTLOG_TEXT_CAPACITY];
    uint32_t restMaximum;
    NextPiece(text, maximum, width, piece, sizeof piece, &restMaximum);
    FormatBounded(line, sizeof line, sizeof line, "%s%s", firstHead, piece);
    // All pieces go in one entry: the text is measured once, to its end.
    uint32_t length = CountedLength(text, maximum);
    uint32_t count = length <= width ? 1 : length / width + (length % width != 0 ? 1 : 0);
    const LaterPieces pieces = {laterHead, text, maximum, width};
    const EntryLines more = {count, &pieces, LaterLineText};
    return WriteEntry(source->moduleName, source->moduleMaximum, source->sourceFile,
                      source->sourceMaximum, source->sourceLine, line, sizeof line, &more);
}
