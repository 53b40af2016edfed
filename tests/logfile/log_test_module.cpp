/*
 * Writes records through a registered module and picks the resulting log apart by fixed byte
 * offsets. The constructor registers the module before setting its options, and Write then logs
 * under that name. The readers take the file's bytes as a string; a line cut out by SlotOf can go
 * on to TextOf or IsSeparator.
 */
#include "log_test_module.h"

#include <cstdlib>
#include <fstream>

#include "frame/registry.h"
#include "logfile/log_format.h"
#include "logfile/record_writer.h"
#include "support/test_environment.h"

TestModule::TestModule(const std::string& logPath, const ModuleOptions& options,
                       const char* stem)
    : name_(UniqueModuleName(stem)), path_(logPath) {
    const char* n = name_.c_str();
    RegisterModule(n, 260);
    SetFile(n, path_.c_str());
    SetEnable(n, 1);
    SetWrapAtMax(n, options.wrapAtMax);
    SetMaxLines(n, options.maxLines);
    SetTimeout(n, options.timeout);
    SetUseOutputDebug(n, options.useOutputDebug);
}

uint32_t TestModule::Write(const std::string& text, bool firstPiece) const {
    return WriteRecord(name_.c_str(), 260, "writer.c", 260, 42, text.c_str(),
                       static_cast<uint32_t>(text.size() + 1), firstPiece ? 1 : 0);
}

long long MarkerOf(const std::string& content) {
    // Gives -1 because 0 is a valid marker, the one a fresh header carries.
    if (content.size() < kHeaderSize || content.compare(200, 12, "Wrapped at: ") != 0) return -1;
    return std::strtoll(content.substr(212, 10).c_str(), nullptr, 10);
}

std::string SlotOf(const std::string& content, size_t slot) {
    // Slot 1 starts at 1000 and slot 3 at 1400; slot 0 would land at 800, inside the header.
    size_t at = kHeaderSize + (slot - 1) * kSlotSize;
    if (at >= content.size()) return "";
    return content.substr(at, kSlotSize);
}

size_t SlotCount(const std::string& content) {
    // The division drops a partial last slot: 1350 bytes count as one.
    return content.size() < kHeaderSize ? 0 : (content.size() - kHeaderSize) / kSlotSize;
}

std::string TextOf(const std::string& line) {
    if (line.size() < 198) return "";
    std::string text = line.substr(84, 114);
    // For an all-blank column the search gives npos, and npos + 1 is 0, so everything is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string SeparatorLine() { return std::string(198, '*') + "\r\n"; }

bool IsSeparator(const std::string& line) { return line == SeparatorLine(); }

std::string FreshHeader() {
    char header[SLOTLOG_HEADER_CAPACITY];
    BuildLogHeader(0, header);
    return std::string(header, kHeaderSize);
}

// In place, with one write: a reader or writer looking meanwhile sees the
// file either as it was or damaged, never emptied or half written.
void DamageLogHeader(const std::string& path) {
    // Opening with out alone would truncate the file.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(kSlotSize);
    file.write("Damaged at: ", 12);
}
