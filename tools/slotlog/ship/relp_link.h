// Syslog over RELP (the reliable event logging protocol of rsyslog's
// imrelp), through librelp: the collector answers for every message, and
// librelp keeps at most a window of them unanswered, so all but the last
// window's messages written are known to have arrived. Closing the session
// waits for the answers to the rest. relp_librelp.cpp implements it;
// relp_unavailable.cpp in builds without librelp.
#ifndef SLOTLOG_TOOLS_RELP_LINK_H
#define SLOTLOG_TOOLS_RELP_LINK_H

#include <string>

#include "ship/syslog_link.h"
#include "ship/tls_session.h"

struct RelpClient;

bool RelpAvailable();

class RelpLink : public SyslogLink {
public:
    // `tls` null: RELP over plain TCP; else librelp's own TLS with these
    // files and names.
    RelpLink(const std::string& host, const std::string& port, const TlsOptions* tls);
    ~RelpLink() override;
    LinkOpen Open(std::string* error) override;
    void Close() override;
    bool IsOpen() const override { return client_ != nullptr; }
    bool PeerClosed(std::string* reason) override {
        *reason = "the session broke";
        return broken_;
    }
    bool Write(const std::string& message, std::string* error) override;
    uint64_t Confirmed() override;
    void Settle(uint32_t timeoutMs) override;

private:
    std::string host_;
    std::string port_;
    bool useTls_;
    TlsOptions tlsOptions_;
    RelpClient* client_ = nullptr;
    bool broken_ = false;
    uint64_t written_ = 0;
    uint64_t confirmed_ = 0;
};

#endif  // SLOTLOG_TOOLS_RELP_LINK_H
