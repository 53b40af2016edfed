#include "ship/syslog_sender.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "ship/relp_link.h"
#include "ship/stream_link.h"
#include "system/stop_signal.h"

namespace {

const size_t kWindow = 1024;  // messages not known to have arrived, at most
const uint32_t kSettleStepMs = 10;
const uint32_t kFirstPauseMs = 100;
const uint32_t kLongestPauseMs = 5000;
const uint32_t kPauseStepMs = 50;  // how soon a pause ends once the stop flag is set

struct Scheme {
    const char* prefix;
    uint32_t transport;
    uint32_t protocol;
    bool tls;
    const char* port;
};

// The schemes of --syslog, with their transports and default ports (RELP
// has no port of its own: 2514 is the one in use).
const Scheme kSchemes[] = {
    {"udp://", NET_UDP, SYSLOG_PLAIN, false, "514"},
    {"tls://", NET_TCP, SYSLOG_TLS, true, "6514"},
    {"relp://", NET_TCP, SYSLOG_RELP, false, "2514"},
    {"relp+tls://", NET_TCP, SYSLOG_RELP, true, "2514"},
    {"tcp://", NET_TCP, SYSLOG_PLAIN, false, "514"},
};

bool IsPort(const std::string& text) {
    if (text.empty() || text.size() > 5) return false;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

}  // namespace

bool ParseSyslogTarget(const std::string& text, SyslogTarget* target, std::string* error) {
    std::string rest = text;
    *target = SyslogTarget();
    target->transport = NET_TCP;
    std::string port = "514";
    const Scheme* scheme = nullptr;
    for (const Scheme& known : kSchemes) {
        if (rest.compare(0, strlen(known.prefix), known.prefix) == 0) scheme = &known;
    }
    if (scheme != nullptr) {
        rest.erase(0, strlen(scheme->prefix));
        target->transport = scheme->transport;
        target->protocol = scheme->protocol;
        target->tls = scheme->tls;
        port = scheme->port;
    } else if (rest.find("://") != std::string::npos) {
        *error = "only tcp://, udp://, tls://, relp:// and relp+tls:// are known";
        return false;
    }
    if (!rest.empty() && rest[0] == '[') {
        size_t close = rest.find(']');
        if (close == std::string::npos) {
            *error = "an address in brackets lacks its ']'";
            return false;
        }
        target->host = rest.substr(1, close - 1);
        rest.erase(0, close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') {
                *error = "expected ':PORT' after the address in brackets";
                return false;
            }
            port = rest.substr(1);
        }
    } else {
        size_t colon = rest.rfind(':');
        if (colon != std::string::npos && rest.find(':') != colon) {
            *error = "write an IPv6 address in brackets: [ADDRESS]:PORT";
            return false;
        }
        target->host = rest.substr(0, colon);
        if (colon != std::string::npos) port = rest.substr(colon + 1);
    }
    if (target->host.empty()) {
        *error = "no host";
        return false;
    }
    if (!IsPort(port)) {
        *error = "the port is not a number from 1 to 65535";
        return false;
    }
    target->port = port;
    return true;
}

std::string DescribeSyslogTarget(const SyslogTarget& target) {
    bool brackets = target.host.find(':') != std::string::npos;
    std::string prefix = "tcp://";
    for (const Scheme& known : kSchemes) {
        if (known.transport == target.transport && known.protocol == target.protocol &&
            known.tls == target.tls) {
            prefix = known.prefix;
        }
    }
    return prefix + (brackets ? "[" + target.host + "]" : target.host) + ":" + target.port;
}

bool SyslogTargetAvailable(const SyslogTarget& target, std::string* error) {
    if (target.protocol == SYSLOG_RELP && !RelpAvailable()) {
        *error = "relp:// is not available in this build (it was built without librelp)";
        return false;
    }
    if (target.tls && target.protocol != SYSLOG_RELP && !TlsAvailable()) {
        *error = "tls:// is not available in this build (it was built without OpenSSL)";
        return false;
    }
    return true;
}


SyslogSender::SyslogSender(const SyslogTarget& target, const TlsOptions& tls) : target_(target) {
    if (target.transport == NET_UDP) return;
    // Whoever writes to the connection (send with MSG_NOSIGNAL, OpenSSL's
    // socket writes, librelp's), a collector that went away is an error
    // to connect again after, never a SIGPIPE that ends the command.
    IgnoreBrokenPipes();
    if (target.protocol == SYSLOG_RELP) {
        link_.reset(new RelpLink(target.host, target.port, target.tls ? &tls : nullptr));
    } else {
        link_.reset(new StreamLink(target.host, target.port,
                                   target.protocol == SYSLOG_TLS ? &tls : nullptr));
    }
}

SyslogSender::~SyslogSender() {
    if (datagrams_ != NET_NO_SOCKET) NetClose(datagrams_);
}

bool SyslogSender::Send(const std::string& message) {
    if (Stopped() || failed_) return false;
    if (!link_) return SendDatagram(message);
    pending_.push_back(message);
    ++handed_;
    if (!Pump()) return false;
    // A window of messages not known to have arrived is all that a
    // collector that does not read may cost: wait for it to take them.
    while (pending_.size() > kWindow && !Stopped() && !failed_) {
        link_->Settle(kSettleStepMs * 10);
        TakeConfirmations();
        if (pending_.size() > kWindow && !Pump()) return false;
    }
    return true;
}

uint64_t SyslogSender::Confirmed() {
    if (!link_) return handed_;
    TakeConfirmations();
    return confirmed_;
}

void SyslogSender::Settle(uint32_t timeoutMs) {
    if (!link_) return;
    uint64_t start = PlatformMonotonicMicroseconds();
    TakeConfirmations();
    while (!pending_.empty() && !failed_) {
        uint64_t waited = (PlatformMonotonicMicroseconds() - start) / 1000;
        if (waited >= timeoutMs) return;
        // After a stop only what is written already is waited for.
        if (!link_->IsOpen() || linkWritten_ < pending_.size()) {
            if (Stopped() || !Pump()) return;
        }
        link_->Settle(static_cast<uint32_t>(timeoutMs - waited));
        TakeConfirmations();
    }
}

void SyslogSender::TakeConfirmations() {
    uint64_t now = link_->Confirmed();
    while (linkConfirmed_ < now && !pending_.empty()) {
        pending_.pop_front();
        ++linkConfirmed_;
        ++confirmed_;
        if (linkWritten_ > 0) --linkWritten_;
    }
}

void SyslogSender::PauseLonger(uint32_t* pause) {
    for (uint32_t slept = 0; slept < *pause && !Stopped(); slept += kPauseStepMs) {
        PlatformSleep(kPauseStepMs);
    }
    *pause = *pause * 2 > kLongestPauseMs ? kLongestPauseMs : *pause * 2;
}

void SyslogSender::LoseLink(const std::string& error) {
    TakeConfirmations();
    resent_ = linkWritten_;  // written, not confirmed: sent again
    link_->Close();
    linkConfirmed_ = 0;
    linkWritten_ = 0;
    if (Stopped()) return;  // the write was cut short by the stop
    ReportTrouble(error);
}

void SyslogSender::ReportTrouble(const std::string& error) {
    if (troubled_) return;
    troubled_ = true;
    troubleSinceUs_ = PlatformMonotonicMicroseconds();
    std::string unconfirmed;
    if (resent_ > 0) {
        unconfirmed = "; " + std::to_string(resent_) +
                      (resent_ == 1 ? " message" : " messages") +
                      " not known to have arrived will be sent again";
    }
    fprintf(stderr, "slotlog: %s the collector at %s: %s%s; trying again\n",
            connected_ ? "lost" : "cannot reach", DescribeSyslogTarget(target_).c_str(),
            error.c_str(), unconfirmed.c_str());
}

void SyslogSender::ReportRecovered() {
    if (!troubled_) return;
    troubled_ = false;
    std::string again;
    if (resent_ > 0) {
        again = ": " + std::to_string(resent_) + (resent_ == 1 ? " message" : " messages") +
                " sent again";
    }
    fprintf(stderr, "slotlog: sending to %s again%s\n", DescribeSyslogTarget(target_).c_str(),
            again.c_str());
    resent_ = 0;
}

bool SyslogSender::PatienceLeft() {
    if (patienceMs_ == 0 || !troubled_) return true;
    if ((PlatformMonotonicMicroseconds() - troubleSinceUs_) / 1000 < patienceMs_) return true;
    fprintf(stderr, "slotlog: gave up sending to %s: away for more than %u s\n",
            DescribeSyslogTarget(target_).c_str(), patienceMs_ / 1000);
    failed_ = true;
    return false;
}

bool SyslogSender::Pump() {
    uint32_t pause = kFirstPauseMs;
    while (!Stopped() && !failed_) {
        std::string error;
        if (link_->IsOpen() && link_->PeerClosed(&error)) LoseLink(error);
        if (!link_->IsOpen()) {
            // A link closed to settle may have confirmed the rest.
            TakeConfirmations();
            linkConfirmed_ = 0;
            linkWritten_ = 0;
            LinkOpen opened = link_->Open(&error);
            if (opened == LinkOpen::Refused) {
                fprintf(stderr, "slotlog: %s: %s\n", DescribeSyslogTarget(target_).c_str(),
                        error.c_str());
                failed_ = true;
                return false;
            }
            if (opened == LinkOpen::Failed) {
                if (Stopped()) break;
                ReportTrouble(error);
                if (!PatienceLeft()) return false;
                PauseLonger(&pause);
                continue;
            }
        }
        connected_ = true;
        while (linkWritten_ < pending_.size() && link_->Write(pending_[linkWritten_], &error)) {
            ++linkWritten_;
        }
        if (linkWritten_ == pending_.size()) {
            ReportRecovered();
            TakeConfirmations();
            return true;
        }
        LoseLink(error);
        if (Stopped()) break;
        if (!PatienceLeft()) return false;
        PauseLonger(&pause);
    }
    return false;
}

bool SyslogSender::SendDatagram(const std::string& message) {
    std::string error;
    uint32_t pause = kFirstPauseMs;
    // Without a socket there is nowhere to send: the host's name does not
    // resolve (yet). Waited for like a collector that is away.
    while (datagrams_ == NET_NO_SOCKET) {
        datagrams_ = NetConnect(target_.host.c_str(), target_.port.c_str(), NET_UDP, 0, &error);
        if (datagrams_ != NET_NO_SOCKET) break;
        ReportTrouble(error);
        if (!PatienceLeft()) return false;
        PauseLonger(&pause);
        if (Stopped()) return false;
    }
    ++handed_;
    // A failed send may only report the refusal of an earlier datagram.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (NetSendAll(datagrams_, message.data(), message.size(), &error)) {
            ReportRecovered();
            return true;
        }
    }
    if (!troubled_) {
        fprintf(stderr, "slotlog: a message to %s was not sent: %s\n",
                DescribeSyslogTarget(target_).c_str(), error.c_str());
    }
    troubled_ = true;
    troubleSinceUs_ = PlatformMonotonicMicroseconds();
    return true;  // given up: a datagram has no second chance
}
