// Syslog messages of RFC 5424: what `slotlog tail -f --syslog` sends for
// each entry.
//
//   <PRI>1 TIMESTAMP HOSTNAME APP-NAME PROCID MSGID [slotlog@32473 ...] MSG
//
// The header fields allow printable US-ASCII only: any other byte of a
// name becomes '_', and an empty field the NILVALUE "-". The structured
// data's values and MSG are UTF-8 as the caller gives them (the caller
// makes them valid UTF-8); the builder adds only the escapes that the
// syntax needs ('"', '\' and ']' behind a backslash in a value). MSG has no
// byte-order mark: collectors tend to show one as text, and RFC 5424 allows
// a message without it.
#ifndef SLOTLOG_TOOLS_SYSLOG_MESSAGE_H
#define SLOTLOG_TOOLS_SYSLOG_MESSAGE_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "input/local_time.h"

// The SD-ID of the entry's fields. A name of one's own takes the form
// name@<private enterprise number>; 32473 is the number that RFC 5612
// reserves for documentation and examples, used until slotlog has one.
#define SLOTLOG_SD_ID "slotlog@32473"

enum SyslogSeverity : uint32_t {
    SYSLOG_ERROR = 3,
    SYSLOG_WARNING = 4,
    SYSLOG_NOTICE = 5,
    SYSLOG_INFO = 6,
};

struct SyslogRecord {
    uint32_t severity;        // 0 to 7
    const ZonedTime* time;    // null: none known (NILVALUE)
    std::string appName;
    std::string procId;
    std::string msgId;
    std::vector<std::pair<std::string, std::string>> params;  // of SLOTLOG_SD_ID
    std::string text;
};

// The whole message, without framing.
std::string BuildSyslogMessage(const SyslogRecord& record, uint32_t facility,
                               const std::string& hostname);

// A facility by name ("user", "local3", "daemon", ...; letter case does
// not matter) or number (0 to 23); false when it is neither.
bool ParseSyslogFacility(const std::string& text, uint32_t* facility);

// The facilities' names, from 0 on.
std::vector<std::string> SyslogFacilityNames();

#endif  // SLOTLOG_TOOLS_SYSLOG_MESSAGE_H
