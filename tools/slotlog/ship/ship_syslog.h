// `slotlog tail --syslog TARGET`: each entry as an RFC 5424 message to a
// log collector.
//
//   APP-NAME   the module (NILVALUE for an entry without its first line)
//   PROCID     the process id in decimal
//   TIMESTAMP  the entry's time stamp, a local time, with the UTC offset
//              that this machine's time zone has at that moment; the year
//              is 20YY. NILVALUE for an entry without its first line.
//   MSGID      what the entry is, with its severity:
//                error      text starting "****ERROR"                   err (3)
//                session    a settings report (it opens a log session)  notice (5),
//                           warning (4) when it reports invalid settings
//                entry      any other entry                             info (6)
//                continued  continuation lines whose first line is gone info (6)
//                raw        a slot that does not parse                  warning (4)
//   [slotlog@32473 ...]  id, file, slots, kind, and for a first line time
//              (as in the file), process, pid, tid (decimal), module,
//              source, line
//
// The id is the same each time the entry is sent (sent again after a lost
// connection, or by a follower started again): a hash of the host and the
// file as named, the slot of the entry's last line and a hash of that
// line's bytes, "9c1d0e77a4b2f013-812-5be0c4d2e1f3a798". A store that keeps
// one message per id has every entry once.
//   MSG        the entry's text, its lines joined
//
// Texts and names are sent as `slotlog cat` shows them: control bytes and
// bytes that are not UTF-8 as \xNN, so every message is valid UTF-8.
//
// What the follower says about the file (lines lost to the ring, the file
// started afresh, gone or damaged) goes to standard error and, as a message
// of APP-NAME "slotlog" with MSGID lost, restarted, gone or damaged
// (warning; restarted: notice), to the collector as well.
#ifndef SLOTLOG_TOOLS_SHIP_SYSLOG_H
#define SLOTLOG_TOOLS_SHIP_SYSLOG_H

#include <stdint.h>

#include <string>

#include "ship/follow_sink.h"
#include "ship/syslog_message.h"
#include "ship/syslog_sender.h"

struct SyslogSinkOptions {
    uint32_t facility = 1;  // user
    std::string hostname;   // of this machine when empty
    std::string file;       // the log file, as named
};

class SyslogSink : public FollowSink {
public:
    SyslogSink(SyslogSender* sender, const SyslogSinkOptions& options);
    void Entry(const LogEntry& entry) override;
    void Event(uint32_t event, uint64_t count, uint32_t atLeast, uint32_t reason) override;
    // False once the sender stopped before the last entry went out.
    bool Delivered() const override { return delivered_; }
    uint64_t Ticket() const override { return sender_->Handed(); }
    uint64_t Confirmed() override { return sender_->Confirmed(); }
    void Settle(uint32_t timeoutMs) override { sender_->Settle(timeoutMs); }
    bool Failed() const override { return sender_->Failed(); }

private:
    SyslogSender* sender_;
    SyslogSinkOptions options_;
    std::string fileHash_;  // of the host and the file, for the messages' ids
    std::string joined_;
    bool delivered_ = true;
};

#endif  // SLOTLOG_TOOLS_SHIP_SYSLOG_H
