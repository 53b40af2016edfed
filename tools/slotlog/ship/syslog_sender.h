// Sends syslog messages to a collector: over TCP with octet-counting
// framing (RFC 6587: the message's length in decimal, a blank, the
// message), or one message per UDP datagram.
//
// TCP keeps one connection. When the collector cannot be reached or drops
// the connection (a restart), the message is sent again over a new
// connection, after pauses that double from 100 ms up to 5 s; the sender
// says on standard error when it lost the collector and when it has it
// again. A message the kernel had taken before the collector went away
// cannot be told from one it read: plain TCP syslog has no receipts. The
// connection is looked at before each message, so a collector that closed
// it in an orderly way (a restart) loses nothing.
//
// UDP delivers without a connection: a message the network drops is gone,
// and a send that fails is tried once more, then given up with a word on
// standard error.
#ifndef SLOTLOG_TOOLS_SYSLOG_SENDER_H
#define SLOTLOG_TOOLS_SYSLOG_SENDER_H

#include <signal.h>
#include <stdint.h>

#include <string>

#include "system/net.h"

struct SyslogTarget {
    uint32_t transport;  // a NetTransport
    std::string host;
    std::string port;
};

// "HOST:PORT", "tcp://HOST:PORT" or "udp://HOST:PORT"; an IPv6 address in
// brackets ("[::1]:514"); without ":PORT" the port is 514. False with the
// reason for anything else.
bool ParseSyslogTarget(const std::string& text, SyslogTarget* target, std::string* error);

// "tcp://host:port" or "udp://host:port".
std::string DescribeSyslogTarget(const SyslogTarget& target);

class SyslogSender {
public:
    explicit SyslogSender(const SyslogTarget& target) : target_(target) {}
    ~SyslogSender();
    SyslogSender(const SyslogSender&) = delete;
    SyslogSender& operator=(const SyslogSender&) = delete;

    // Hands one message to the transport. Over TCP it returns only once the
    // message is sent, however long the collector is away, unless the stop
    // flag is set first: false then, the message not sent.
    bool Send(const std::string& message);

    // A flag that a signal handler sets to end the command.
    void SetStopFlag(const volatile sig_atomic_t* stop) { stop_ = stop; }
    // With a time (not 0), a collector that stays away that long is given
    // up: that Send and every later one return false at once.
    void SetGiveUpAfter(uint32_t milliseconds) { giveUpMs_ = milliseconds; }
    bool GaveUp() const { return gaveUp_; }

private:
    bool SendStream(const std::string& message);
    bool SendDatagram(const std::string& message);
    bool Stopped() const { return stop_ != nullptr && *stop_ != 0; }
    // Sleeps for `*pause` or until the stop flag is set, and doubles the
    // pause for the next time, up to the longest.
    void PauseLonger(uint32_t* pause);
    bool Connect(std::string* error);
    void Disconnect();
    void ReportTrouble(const std::string& error);
    void ReportRecovered();

    SyslogTarget target_;
    NetSocket socket_ = NET_NO_SOCKET;
    std::string framed_;
    bool troubled_ = false;  // said that the collector is away
    const volatile sig_atomic_t* stop_ = nullptr;
    uint32_t giveUpMs_ = 0;
    bool gaveUp_ = false;
};

#endif  // SLOTLOG_TOOLS_SYSLOG_SENDER_H
