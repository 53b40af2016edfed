// A registered, enabled module with its own log file, set up through the
// registry's setters, and the lines of that file as written.
#ifndef SLOTLOG_TESTS_ENTRIES_ENTRY_MODULE_H
#define SLOTLOG_TESTS_ENTRIES_ENTRY_MODULE_H

#include <string>
#include <vector>

#include "support/test_environment.h"

// Source file and line that the tests pass with every entry.
extern const char* const kSourceFile;
const unsigned kSourceLine = 42;

struct LogLine {
    std::string prefix;  // the first 84 characters
    std::string text;    // the 114-character text column
    std::string end;     // what stands where CR LF belongs
};

class EntryModule {
public:
    explicit EntryModule(const char* stem, bool mirror = false);
    const char* Name() const { return name_.c_str(); }
    const std::string& LogPath() const { return logPath_; }
    bool LogExists() const { return FileExists(logPath_); }
    // The slots of the log file; a short remainder shows as a short line.
    std::vector<LogLine> Lines() const;

private:
    TempFolder folder_;
    std::string name_;
    std::string logPath_;
};

// The slots of a log file; a short remainder shows as a short line.
std::vector<LogLine> ReadLogLines(const std::string& path);

// Writes an INI file that switches logging on into `logPath`, with
// `extraLines` (key=value lines) after the two required keys.
void WriteIni(const std::string& iniPath, const std::string& logPath,
              const std::string& extraLines = "");

// `text` padded with blanks to the width of the text column.
std::string Column(const std::string& text);

// "abc...": `count` characters that show where a cut fell.
std::string Counted(size_t count);

#endif  // SLOTLOG_TESTS_ENTRIES_ENTRY_MODULE_H
