// Writers of recognisable entries and the check that a log file written by
// several of them at once holds only whole lines.
#ifndef SLOTLOG_TESTS_ENTRIES_RING_CHECK_H
#define SLOTLOG_TESTS_ENTRIES_RING_CHECK_H

#include <map>
#include <string>
#include <vector>

// Each entry of writer `writer` (one character) for `module` is a comment
// over two lines and a variable line, all three carrying the entry's token.
// Returns the first non-zero result, or 0.
uint32_t WriteTokenEntries(const std::string& module, char writer, int entries);

struct RingContents {
    std::vector<std::string> faults;       // slots that are no whole line of ours
    std::map<std::string, int> lines;      // token -> lines found (3 per entry)
    size_t slots = 0;
    size_t separators = 0;
    long long marker = -1;
    size_t separatorSlot = 0;
};

// Reads the log file. Slots before the first entry line may hold settings
// reports and are passed over when `skipLeadingReports` is set.
RingContents ReadTokenLog(const std::string& path, bool skipLeadingReports);

// Waits until a file exists at `path`, at most a minute.
void WaitForFile(const std::string& path);

// The token of entry `n` of `writer`.
std::string Token(char writer, int n);

#endif  // SLOTLOG_TESTS_ENTRIES_RING_CHECK_H
