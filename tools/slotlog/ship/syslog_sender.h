// Sends syslog messages to a collector: over TCP with octet-counting
// framing (RFC 6587: the message's length in decimal, a blank, the
// message), over TLS with the same framing (RFC 5425), over RELP (the
// collector acknowledges each message), or one message per UDP datagram.
//
// Over a connection every message is kept until it is known to have
// arrived: over TCP and TLS once the collector's kernel has acknowledged it
// (little is held unacknowledged: the send buffer is small), over RELP once
// the collector answered for it. When the collector cannot be reached or
// drops the connection (a restart), the sender says so on standard error,
// connects again after pauses that double from 100 ms up to 5 s, sends
// again everything not known to have arrived, and says that it is back.
// Plain TCP cannot tell a message the collector's kernel took from one the
// collector read: one taken just before it died is lost; RELP loses none.
//
// UDP delivers without a connection: a message the network drops is gone,
// and a send that fails is tried once more, then given up with a word on
// standard error.
#ifndef SLOTLOG_TOOLS_SYSLOG_SENDER_H
#define SLOTLOG_TOOLS_SYSLOG_SENDER_H

#include <signal.h>
#include <stdint.h>

#include <deque>
#include <memory>
#include <string>

#include "ship/syslog_link.h"
#include "ship/tls_session.h"
#include "system/net.h"

enum SyslogProtocol : uint32_t {
    SYSLOG_PLAIN = 0,  // TCP or UDP as they are
    SYSLOG_TLS = 1,    // TCP in TLS
    SYSLOG_RELP = 2,   // RELP, over TCP or (with `tls`) TLS
};

struct SyslogTarget {
    uint32_t transport;  // a NetTransport
    uint32_t protocol = SYSLOG_PLAIN;
    bool tls = false;  // the connection is in TLS (tls://, relp+tls://)
    std::string host;
    std::string port;
};

// "HOST:PORT", "tcp://HOST:PORT", "udp://HOST:PORT", "tls://HOST:PORT",
// "relp://HOST:PORT" or "relp+tls://HOST:PORT"; an IPv6 address in brackets
// ("[::1]:514"); without ":PORT" the port is 514, for TLS 6514, for RELP
// 2514. False with the reason for anything else.
bool ParseSyslogTarget(const std::string& text, SyslogTarget* target, std::string* error);

// "tcp://host:port", "tls://host:port", ...
std::string DescribeSyslogTarget(const SyslogTarget& target);

// Whether this build can send to the target; false with the reason.
bool SyslogTargetAvailable(const SyslogTarget& target, std::string* error);

class SyslogSender {
public:
    SyslogSender(const SyslogTarget& target, const TlsOptions& tls);
    explicit SyslogSender(const SyslogTarget& target) : SyslogSender(target, TlsOptions()) {}
    ~SyslogSender();
    SyslogSender(const SyslogSender&) = delete;
    SyslogSender& operator=(const SyslogSender&) = delete;

    // Hands one message to the transport; its number is Handed(). Over a
    // connection it returns once the message is written, however long the
    // collector is away, unless the stop flag is set first, or the
    // collector was refused, or patience ran out: false then, the message
    // not sent.
    bool Send(const std::string& message);

    // Messages handed so far, and how many of them (the first ones) are
    // known to have arrived.
    uint64_t Handed() const { return handed_; }
    uint64_t Confirmed();

    // Waits at most `timeoutMs` for every message handed to be confirmed
    // (also sending again what a lost connection left).
    void Settle(uint32_t timeoutMs);

    // True once the collector was refused for good (a certificate that
    // does not verify), or patience ran out.
    bool Failed() const { return failed_; }

    // How long the collector may stay away before the sender gives up (0:
    // for ever, as when following a file).
    void SetPatience(uint32_t milliseconds) { patienceMs_ = milliseconds; }

    // A flag that a signal handler sets to end the command.
    void SetStopFlag(const volatile sig_atomic_t* stop) { stop_ = stop; }

private:
    bool SendDatagram(const std::string& message);
    // Writes what the connection has not carried yet, connecting first
    // when needed; false once stopped or failed.
    bool Pump();
    void TakeConfirmations();
    bool Stopped() const { return stop_ != nullptr && *stop_ != 0; }
    // Sleeps for `*pause` or until the stop flag is set, and doubles the
    // pause for the next time, up to the longest.
    void PauseLonger(uint32_t* pause);
    void LoseLink(const std::string& error);
    // False, the sender failed, once the collector was away for longer
    // than its patience.
    bool PatienceLeft();
    void ReportTrouble(const std::string& error);
    void ReportRecovered();

    SyslogTarget target_;
    std::unique_ptr<SyslogLink> link_;
    NetSocket datagrams_ = NET_NO_SOCKET;
    std::deque<std::string> pending_;  // handed, not confirmed, oldest first
    uint64_t handed_ = 0;
    uint64_t confirmed_ = 0;
    uint64_t linkConfirmed_ = 0;  // of those, by the link open now
    size_t linkWritten_ = 0;      // of pending_, how many the open link carried
    bool troubled_ = false;       // said that the collector is away
    bool connected_ = false;      // once connected: "lost" it, not "cannot reach" it
    uint64_t troubleSinceUs_ = 0;
    size_t resent_ = 0;           // to be sent again, as said
    bool failed_ = false;
    uint32_t patienceMs_ = 0;
    const volatile sig_atomic_t* stop_ = nullptr;
};

#endif  // SLOTLOG_TOOLS_SYSLOG_SENDER_H
