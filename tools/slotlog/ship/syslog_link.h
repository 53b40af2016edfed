// One connection to a log collector over one transport: what the sender
// opens, writes messages to, and asks how many of them have arrived. The
// sender keeps every message until its link says so, and writes what is
// not confirmed again over the next connection.
#ifndef SLOTLOG_TOOLS_SYSLOG_LINK_H
#define SLOTLOG_TOOLS_SYSLOG_LINK_H

#include <stdint.h>

#include <string>

enum class LinkOpen {
    Open,
    Failed,   // the collector is away: tried again later
    Refused,  // it can never be right as configured (a certificate that does not verify)
};

class SyslogLink {
public:
    virtual ~SyslogLink() = default;
    virtual LinkOpen Open(std::string* error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The collector closed or reset the connection, with what it said (a
    // TLS alert) or "the connection was closed". Never waits.
    virtual bool PeerClosed(std::string* reason) = 0;
    // One message, framed as the transport wants it. False with the reason
    // when the connection failed (or a stop cut the write short).
    virtual bool Write(const std::string& message, std::string* error) = 0;
    // How many of the messages written since Open are known to have arrived:
    // left this machine (plain TCP and TLS: acknowledged by the peer's
    // kernel), or acknowledged by the collector itself (RELP).
    virtual uint64_t Confirmed() = 0;
    // Asks for the confirmation of everything written, waiting at most
    // `timeoutMs`; the link may close to get it (RELP's close waits for
    // every answer).
    virtual void Settle(uint32_t timeoutMs) = 0;
};

#endif  // SLOTLOG_TOOLS_SYSLOG_LINK_H
