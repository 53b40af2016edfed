// What the slots of a log file shared by helper writers hold: the numbered
// lines "w<process>.<thread> <n>" of each writer, the separator lines, and
// the slots that are neither.
#ifndef SLOTLOG_TESTS_LOGFILE_LOG_CENSUS_H
#define SLOTLOG_TESTS_LOGFILE_LOG_CENSUS_H

#include <map>
#include <string>
#include <vector>

struct Census {
    std::map<std::string, std::vector<int>> linesByWriter;  // "w3.1" -> numbers
    std::vector<size_t> separators;                          // slots
    std::vector<size_t> broken;                              // slots with neither
};

// Walks the slots in the order of writing: from slot 1 while the wrap marker
// is 0, else from the slot after the marker's round to the slot before it.
Census TakeCensus(const std::string& content);

// A whole first line of a helper writer: its prefix, then "w<p>.<t> <n>" in
// the text column. Gives the writer and the number.
bool ParseWriterLine(const std::string& line, std::string* writer, int* number);

// The writers whose numbers are not one run n, n + 1, ... in the order of
// writing (a line lost, doubled or out of place), with their numbers.
std::vector<std::string> BrokenRuns(const Census& census);

#endif  // SLOTLOG_TESTS_LOGFILE_LOG_CENSUS_H
