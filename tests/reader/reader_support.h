// What the reader tests share: log files written through the record writer,
// and what a snapshot of one holds.
#ifndef SLOTLOG_TESTS_READER_READER_SUPPORT_H
#define SLOTLOG_TESTS_READER_READER_SUPPORT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "log_test_module.h"
#include "reader/log_snapshot.h"

// Writes first lines "<stem><n>" for n from `from` to `to` - 1; true when
// every write succeeded.
bool WriteNumbered(const TestModule& module, const std::string& stem, int from, int to);

// The numbered texts "<stem>from" .. "<stem>to-1".
std::vector<std::string> Numbered(const std::string& stem, int from, int to);

// The text column of a slot, padding removed.
std::string TextOfSlot(const char* bytes);

// A snapshot of the file with a buffer of `bufferSlots` slots: the texts of
// its lines in order of writing, separators left out.
struct SnapshotRead {
    uint32_t result = 0;
    LogSnapshot snapshot = {};
    std::vector<std::string> texts;
    std::vector<uint32_t> slots;
    std::vector<bool> afterGap;  // slots overwritten meanwhile were skipped before it
};
SnapshotRead ReadSnapshot(const std::string& path, uint32_t bufferSlots);

#endif  // SLOTLOG_TESTS_READER_READER_SUPPORT_H
