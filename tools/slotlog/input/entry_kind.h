// What kind of entry a log entry is, told from the layout in which the entry
// operations write its text column, and the parts a viewer names it by.
#ifndef SLOTLOG_TOOLS_ENTRY_KIND_H
#define SLOTLOG_TOOLS_ENTRY_KIND_H

#include <string>
#include <string_view>
#include <vector>

#include "reader/log_entries.h"

enum EntryKindOfText {
    KIND_FUNCTION,  // the function name from the first character
    KIND_PARAMS,    // 4 blanks, the function name ending at 36, a blank, the parameters
    KIND_VARIABLE,  // 12 blanks, the variable name ending at 44, a blank, the value
    KIND_COMMENT,   // 8 blanks, the comment
    KIND_ERROR,     // "****ERROR", a blank, the code in 5 characters, a blank, the message
    KIND_SESSION,   // the settings report that opens a log session
    KIND_OTHER,     // a text in none of these layouts
};

// "function", "params", "variable", "comment", "error", "session", "other".
const char* EntryKindName(EntryKindOfText kind);

struct EntryParts {
    EntryKindOfText kind;
    // The function or variable name, the error code, the first words of a
    // comment (or of another text), "log session".
    std::string name;
    // The entry's own text: its pieces without their lead-ins, joined as they
    // were cut (a cut falls anywhere, even inside a word); a settings
    // report's lines joined with line feeds.
    std::string message;
};

// `lines` are the text columns of the entry's lines, its first line first,
// with or without their trailing blanks.
EntryParts ReadEntryParts(const std::vector<std::string_view>& lines);
// The same for the text columns of an entry as the reader gives it.
EntryParts ReadEntryParts(const LogEntry& entry);

// Whether a continuation line's text column fits the entry whose first
// line's text column is `first`: it holds the blanks that entry's kind puts
// before every later piece (none follow a function entry; a settings
// report's lines and texts in no known layout take any). A line of a
// settings report fits anywhere: that report is written a line at a time,
// and other writers' entries may come between its lines.
bool ContinuationFits(std::string_view first, std::string_view continuation);

#endif  // SLOTLOG_TOOLS_ENTRY_KIND_H
