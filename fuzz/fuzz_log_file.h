// What the fuzz targets of log files know of the format, read straight from
// a file's bytes: independent of the library's own parsing, which they check.
#ifndef SLOTLOG_FUZZ_FUZZ_LOG_FILE_H
#define SLOTLOG_FUZZ_FUZZ_LOG_FILE_H

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "fuzz_check.h"

const uint64_t kHeaderSize = 1000;
const uint64_t kSlotSize = 200;

inline uint64_t SlotOffset(uint64_t slot) { return (slot - 1) * kSlotSize + kHeaderSize; }

// The whole header block, with "Wrapped at: " at byte 200.
inline bool HasValidHeader(const unsigned char* file, size_t size) {
    return size >= kHeaderSize && memcmp(file + 200, "Wrapped at: ", 12) == 0;
}

// The wrap marker of a header block as strtoul reads it where unsigned long
// has 32 bits.
inline uint32_t MarkerOf(const unsigned char* header) {
    std::string number(header + 212, header + kHeaderSize);
    const char* text = number.c_str();
    char* end = nullptr;
    errno = 0;
    unsigned long long value = strtoull(text, &end, 10);
    if (end == text) return 0;
    const char* sign = text;
    while (*sign == ' ' || (*sign >= '\t' && *sign <= '\r')) ++sign;
    bool negative = *sign == '-';
    bool overflow = errno == ERANGE;
    unsigned long long magnitude = negative && !overflow ? 0ull - value : value;
    if (overflow || magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    uint32_t low = static_cast<uint32_t>(magnitude);
    return negative ? 0u - low : low;
}

inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool IsUpperHex(unsigned char c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }

// A time stamp "YY-MM-DD HH:MM:SS.cc" at the start of a line.
inline bool HasTimeStamp(const unsigned char* line) {
    const char* stamp = "00-00-00 00:00:00.00";
    for (int i = 0; i < 20; ++i) {
        if (stamp[i] == '0' ? !IsDigit(line[i]) : line[i] != stamp[i]) return false;
    }
    return true;
}

// Puts the input at `path` as the whole file.
inline void WriteLogFile(const std::string& path, const unsigned char* data, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FuzzCheck(fd >= 0, "cannot write the log file");
    FuzzCheck(size == 0 || write(fd, data, size) == static_cast<ssize_t>(size),
              "cannot write the log file");
    close(fd);
}

#endif  // SLOTLOG_FUZZ_FUZZ_LOG_FILE_H
