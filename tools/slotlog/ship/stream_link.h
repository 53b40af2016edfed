// Syslog over a TCP connection, plain or in TLS: each message behind its
// length in decimal and a blank (octet counting: RFC 6587, and RFC 5425
// for TLS). A message counts as arrived once the peer's kernel
// acknowledged its last byte, as the send queue's count tells.
#ifndef SLOTLOG_TOOLS_STREAM_LINK_H
#define SLOTLOG_TOOLS_STREAM_LINK_H

#include <deque>
#include <string>

#include "ship/syslog_link.h"
#include "ship/tls_session.h"
#include "system/net.h"

class StreamLink : public SyslogLink {
public:
    // `tls` null: plain TCP.
    StreamLink(const std::string& host, const std::string& port, const TlsOptions* tls);
    ~StreamLink() override;
    LinkOpen Open(std::string* error) override;
    void Close() override;
    bool IsOpen() const override { return socket_ != NET_NO_SOCKET; }
    bool PeerClosed(std::string* reason) override;
    bool Write(const std::string& message, std::string* error) override;
    uint64_t Confirmed() override;
    void Settle(uint32_t timeoutMs) override;

private:
    std::string host_;
    std::string port_;
    bool useTls_;
    TlsOptions tlsOptions_;
    NetSocket socket_ = NET_NO_SOCKET;
    TlsSession* tls_ = nullptr;
    std::string framed_;
    uint64_t written_ = 0;          // bytes handed to the kernel on this connection
    std::deque<uint64_t> ends_;     // where each unconfirmed message ends in them
    uint64_t confirmed_ = 0;
};

#endif  // SLOTLOG_TOOLS_STREAM_LINK_H
