#include "entries/named_value.h"

#include "entries/entry_layout.h"
#include "entries/next_piece.h"
#include "entries/piece_writer.h"
#include "frame/report.h"
#include "logfile/log_format.h"

namespace {

const uint32_t kTextColumn = SLOTLOG_TEXT_WIDTH;

}  // namespace

uint32_t LogNamedValue(EntryKind kind, uint32_t indent, const EntrySource* source,
                       const char* name, uint32_t nameMaximum, const char* format,
                       va_list arguments) {
    uint32_t result;
    if (!AdmitEntry(kind, source->moduleName, source->moduleMaximum, name, nameMaximum,
                    &result)) {
        return result;
    }
    char cutName[ENTRY_NAME_WIDTH + 1];
    uint32_t restMaximum;
    NextPiece(name, nameMaximum, ENTRY_NAME_WIDTH, cutName, sizeof cutName, &restMaximum);

    // The blank between the name column and the piece belongs to the head.
    const uint32_t headWidth = NamedValueHeadWidth(indent);
    char head[SLOTLOG_TEXT_CAPACITY];
    char laterHead[SLOTLOG_TEXT_CAPACITY];
    FormatBounded(head, sizeof head, sizeof head, "%*s%*s ", static_cast<int>(indent), "",
                  static_cast<int>(ENTRY_NAME_WIDTH), cutName);
    FormatBounded(laterHead, sizeof laterHead, sizeof laterHead, "%*s",
                  static_cast<int>(headWidth), "");

    // The caller's arguments are read here and only here. A text that does
    // not fit is cut after its 1023rd character.
    char value[SLOTLOG_TEXT_CAPACITY];
    value[0] = '\0';
    if (format != nullptr) FormatBoundedV(value, sizeof value, sizeof value, format, arguments);

    return WritePieces(source, head, laterHead, value, sizeof value, kTextColumn - headWidth);
}
