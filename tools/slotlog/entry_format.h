// The three output forms of entries: the lines as they stand in the file,
// one line per entry, or JSON Lines.
#ifndef SLOTLOG_TOOLS_ENTRY_FORMAT_H
#define SLOTLOG_TOOLS_ENTRY_FORMAT_H

#include <string>

#include "output.h"
#include "reader/log_entries.h"

enum class EntryForm { Lines, Entries, Json };

// The entry's text in one piece. Continuation lines lose their lead-in
// (the blanks all of them begin with); a line that filled its column to
// the last character was cut there, so the next text follows it directly,
// while lines that did not are joined by one blank. Padding is dropped.
// For a raw slot, its content. Built in `scratch`, which is reused.
void JoinEntryText(const LogEntry& entry, std::string* scratch);

class EntryPrinter {
public:
    EntryPrinter(Output* out, EntryForm form, bool raw) : out_(out), form_(form), raw_(raw) {}

    // The file the next entries come from: named in JSON, and in front of
    // every line when `label` is set (several files merged).
    void SetFile(const std::string& name, bool label);

    // `joined` is the entry's joined text when the caller has it already.
    void Print(const LogEntry& entry, const std::string* joined = nullptr);

    // A line of the follower's own ("-- ... --"), in the same form.
    void Notice(const std::string& text);

private:
    char* Shown(char* at, const char* text, size_t length);
    void PrintLines(const LogEntry& entry);
    void PrintEntry(const LogEntry& entry, const std::string& joined);
    void PrintJson(const LogEntry& entry, const std::string& joined);

    Output* out_;
    EntryForm form_;
    bool raw_;
    std::string file_;
    std::string label_;  // "name: " in front of each line, or empty
    std::string scratch_;
};

#endif  // SLOTLOG_TOOLS_ENTRY_FORMAT_H
