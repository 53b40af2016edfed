// Where each kind of entry puts its parts in the text column. The entry
// operations lay their lines out with these; a reader tells the kinds of
// entry apart by them.
#ifndef SLOTLOG_ENTRIES_ENTRY_LAYOUT_H
#define SLOTLOG_ENTRIES_ENTRY_LAYOUT_H

#include <stdint.h>

enum : uint32_t {
    ENTRY_NAME_WIDTH = 32,        // the name column; a function entry's whole text
    ENTRY_PARAMS_INDENT = 4,      // blanks before a parameter entry's name column
    ENTRY_VARIABLE_INDENT = 12,   // blanks before a variable entry's name column
    ENTRY_COMMENT_INDENT = 8,     // blanks before every piece of a comment
    ENTRY_ERROR_CODE_WIDTH = 5,   // the code column, after the mark and a blank
    ENTRY_ERROR_HEAD_WIDTH = 16,  // mark, blank, code column, blank
};

// The mark that opens an error entry's first line.
#define ENTRY_ERROR_MARK "****ERROR"

// A parameter or variable entry's head: indent, name column, one blank.
constexpr uint32_t NamedValueHeadWidth(uint32_t indent) { return indent + ENTRY_NAME_WIDTH + 1; }

#endif  // SLOTLOG_ENTRIES_ENTRY_LAYOUT_H
