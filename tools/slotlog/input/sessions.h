// The log sessions a file holds: the settings report each module's start
// writes, found line by line (other writers' lines may stand between its
// lines).
#ifndef SLOTLOG_TOOLS_SESSIONS_H
#define SLOTLOG_TOOLS_SESSIONS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "logfile/log_format.h"

struct LogSession {
    std::string stamp;    // of its first line
    std::string module;   // the module column (or the process column when blank)
    std::string process;
    uint32_t processId = 0;
    uint32_t slot = 0;    // of its first line
    // The values as shown, with "(default)" where the default was used;
    // empty when the report's line is not in the file (overwritten, or
    // MaxLines with WrapAtMax off).
    std::string timeout;
    std::string wrapAtMax;
    std::string maxLines;
    uint32_t errorLines = 0;  // invalid settings reported
    uint32_t keysSeen = 0;    // report lines found, one bit per key of SettingKeyList
    bool complete = false;    // its last report line was found
    uint32_t ringLines() const;  // MaxLines as a number, 0 for no limit
    bool wraps() const;          // WrapAtMax yes
};

class SessionScanner {
public:
    // Every line in order of writing: its kind and fields.
    void Line(uint32_t kind, const LogLineFields& fields, uint32_t slot);
    const std::vector<LogSession>& Sessions() const { return sessions_; }

    // What the sessions tell about the file's line count: a warning when
    // modules disagree on WrapAtMax or MaxLines, or when the file holds more
    // lines than every session's ring. One message per element.
    std::vector<std::string> Warnings(uint32_t lines) const;

private:
    std::vector<LogSession> sessions_;
    size_t waiting_ = 0;  // sessions whose report is not complete yet
};

#endif  // SLOTLOG_TOOLS_SESSIONS_H
