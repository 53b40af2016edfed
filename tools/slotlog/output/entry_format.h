// The output forms of entries: the lines as they stand in the file, one
// line per entry (with the file's prefix, or the compact one for narrow
// terminals), or JSON Lines.
#ifndef SLOTLOG_TOOLS_ENTRY_FORMAT_H
#define SLOTLOG_TOOLS_ENTRY_FORMAT_H

#include <string>

#include "input/entry_text.h"
#include "output/output.h"
#include "reader/log_entries.h"
#include "reader/log_snapshot.h"

enum class EntryForm { Lines, Entries, Compact, Json };

// The compact form's prefix: "15:24:12.85 00001A2C NETCORE      ", the time
// of day to the hundredth, the thread id and the module in 12 columns.
enum : size_t { kCompactPrefixWidth = 11 + 1 + 8 + 1 + 12 + 1 };

// A line in the colours of the line forms: a first line's stamp dim and its
// module bold, an error entry's text red. Needs room for the shown line and
// kColouredLineExtra bytes more.
enum : size_t { kColouredLineExtra = 40 };
char* AppendColouredLine(char* at, const char* line, size_t length, bool first, bool error,
                         bool raw);
// A text in the red of errors.
char* AppendRedText(char* at, const char* text, size_t length, bool raw);

// A process or thread id as the file shows it, and as every text form of
// the command names it: eight hexadecimal digits ("00001A2C").
std::string IdText(uint32_t id);

// An entry's kind as the JSON form and the shipped messages name it:
// "entry", "continued" or "raw".
const char* LogEntryKindName(uint32_t kind);

class EntryPrinter {
public:
    EntryPrinter(Output* out, EntryForm form, bool raw) : out_(out), form_(form), raw_(raw) {}

    // The file the next entries come from: named in JSON, and in front of
    // every line when `label` is set (several files merged).
    void SetFile(const std::string& name, bool label);

    // `text` is the entry's text when the caller has it already.
    void Print(const LogEntry& entry, const EntryText* text = nullptr);

    // The lines form straight from the slots of a snapshot, for one file
    // without filters: what Print gives entry by entry, faster. Returns how
    // many slots do not parse as lines.
    uint64_t PrintSlotLines(LogSnapshot* snapshot);

    // A line of the follower's own ("-- ... --"), in the same form.
    void Notice(const std::string& text);

    // Colour in the line forms: time stamps dim, the module bold, an error
    // entry's text red.
    void SetColour(bool on) { colour_ = on; }
    bool Colour() const { return colour_; }

private:
    char* Shown(char* at, const char* text, size_t length);
    void PrintLine(const char* slot);
    void PrintColouredLine(const char* slot, bool first, bool error);
    void PrintLines(const LogEntry& entry);
    void PrintEntry(const LogEntry& entry, const EntryText& text);
    void PrintCompact(const LogEntry& entry, const EntryText& text);
    void PrintJson(const LogEntry& entry, const EntryText& text);
    // "2026-01-15T10:00:31.51+01:00": the stamp with this machine's UTC
    // offset at that time; empty for a stamp that does not parse. `utc`
    // gets the same time in UTC as centiseconds since 2000 (StampTime).
    std::string Rfc3339(const char* stamp, int64_t* utc);

    Output* out_;
    EntryForm form_;
    bool raw_;
    bool colour_ = false;
    std::string file_;
    std::string label_;  // "name: " in front of each line, or empty
    std::string jsonStart_;  // {"file":"name","slots":[ and room to spare
    size_t jsonStartLength_ = 0;
    std::string scratch_;
    char offsetHour_[11] = {};  // "YY-MM-DD HH" of the offset below
    int32_t offset_ = 0;
    // The decimal form of the last slot, process and thread id written:
    // most entries repeat the ids, and slots mostly count up by one.
    struct CachedNumber {
        uint32_t value = 0;
        char text[16] = "0";
        size_t length = 1;
    } slot_, pid_, tid_;
    char* AppendCached(char* at, CachedNumber* cached, uint32_t value);
};

#endif  // SLOTLOG_TOOLS_ENTRY_FORMAT_H
