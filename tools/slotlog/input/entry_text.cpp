#include "input/entry_text.h"

namespace {

const char* LineAt(const LogEntry& entry, uint32_t index) {
    return entry.lines + static_cast<size_t>(index) * SLOTLOG_SLOT_SIZE;
}

// Calls `piece(text, length, blankBefore)` for each piece of the entry's
// text, as JoinEntryText joins them.
template <typename Piece>
void ForEachTextPiece(const LogEntry& entry, Piece piece) {
    if (entry.kind == LOG_ENTRY_RAW) {
        piece(entry.fields.text, entry.fields.textLength, false);
        return;
    }
    // The lead-in of the continuation lines: the blanks they all begin with.
    uint32_t first = entry.kind == LOG_ENTRY_FIRST ? 1 : 0;
    uint32_t leadIn = SLOTLOG_TEXT_WIDTH;
    for (uint32_t i = first; i < entry.lineCount; ++i) {
        const char* column = LineAt(entry, i) + SLOTLOG_PREFIX_WIDTH;
        uint32_t blanks = 0;
        while (blanks < SLOTLOG_TEXT_WIDTH && column[blanks] == ' ') ++blanks;
        if (blanks < SLOTLOG_TEXT_WIDTH && blanks < leadIn) leadIn = blanks;
    }
    bool any = false;
    bool full = false;  // the line before filled its column
    for (uint32_t i = 0; i < entry.lineCount; ++i) {
        const char* column = LineAt(entry, i) + SLOTLOG_PREFIX_WIDTH;
        uint32_t skip = i >= first && leadIn < SLOTLOG_TEXT_WIDTH ? leadIn : 0;
        uint32_t length = LogTrimmedLength(column, SLOTLOG_TEXT_WIDTH);
        if (length > skip) {
            // A text cut at the column goes straight on; separate lines get
            // one blank between.
            piece(column + skip, length - skip, any && !full);
            any = true;
        }
        full = column[SLOTLOG_TEXT_WIDTH - 1] != ' ';
    }
}

}  // namespace

void JoinEntryText(const LogEntry& entry, std::string* scratch) {
    scratch->clear();
    ForEachTextPiece(entry, [scratch](const char* text, size_t length, bool blankBefore) {
        if (blankBefore) scratch->push_back(' ');
        scratch->append(text, length);
    });
}

EntryText TextOfEntry(const LogEntry& entry, std::string* scratch) {
    if (entry.lineCount == 1 && entry.kind != LOG_ENTRY_CONTINUED) {
        return {entry.fields.text, entry.fields.textLength};
    }
    JoinEntryText(entry, scratch);
    return {scratch->data(), scratch->size()};
}
