// A registered module writing to a log file of the test's choosing, and
// readers of the log file's bytes.
#ifndef SLOTLOG_TESTS_LOGFILE_LOG_TEST_MODULE_H
#define SLOTLOG_TESTS_LOGFILE_LOG_TEST_MODULE_H

#include <stdint.h>

#include <string>
#include <vector>

struct ModuleOptions {
    uint32_t wrapAtMax = 1;
    uint32_t maxLines = 0;
    uint32_t timeout = 0;
    uint32_t useOutputDebug = 0;
};

class TestModule {
public:
    TestModule(const std::string& logPath, const ModuleOptions& options = ModuleOptions(),
               const char* stem = "logfile");
    const char* Name() const { return name_.c_str(); }
    const std::string& Path() const { return path_; }
    // One WriteRecord call with this module's name and a fixed source.
    uint32_t Write(const std::string& text, bool firstPiece = true) const;

private:
    std::string name_;
    std::string path_;
};

const size_t kHeaderSize = 1000;
const size_t kSlotSize = 200;

// The wrap marker as the header's second line shows it (-1: no header).
long long MarkerOf(const std::string& content);
// Slot n (from 1) of the content, or "" past its end.
std::string SlotOf(const std::string& content, size_t slot);
size_t SlotCount(const std::string& content);
// The text column of a line, trailing blanks removed.
std::string TextOf(const std::string& line);
bool IsSeparator(const std::string& line);
std::string SeparatorLine();
// What a fresh header of a new file looks like.
std::string FreshHeader();
// Breaks the header's "Wrapped at: " in the file, as damage does.
void DamageLogHeader(const std::string& path);

#endif  // SLOTLOG_TESTS_LOGFILE_LOG_TEST_MODULE_H
