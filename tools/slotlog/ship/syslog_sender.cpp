#include "ship/syslog_sender.h"

#include <stdio.h>

#include "platform/platform.h"

namespace {

const uint32_t kConnectTimeoutMs = 5000;
const uint32_t kFirstPauseMs = 100;
const uint32_t kLongestPauseMs = 5000;
const uint32_t kPauseStepMs = 50;  // how soon a pause ends once the stop flag is set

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
    target->transport = NET_TCP;
    if (rest.compare(0, 6, "udp://") == 0) {
        target->transport = NET_UDP;
        rest.erase(0, 6);
    } else if (rest.compare(0, 6, "tcp://") == 0) {
        rest.erase(0, 6);
    } else if (rest.find("://") != std::string::npos) {
        *error = "only tcp:// and udp:// are known";
        return false;
    }
    std::string port = "514";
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
    return std::string(target.transport == NET_UDP ? "udp://" : "tcp://") +
           (brackets ? "[" + target.host + "]" : target.host) + ":" + target.port;
}

SyslogSender::~SyslogSender() { Disconnect(); }

bool SyslogSender::Send(const std::string& message) {
    if (Stopped() || gaveUp_) return false;
    return target_.transport == NET_UDP ? SendDatagram(message) : SendStream(message);
}

void SyslogSender::PauseLonger(uint32_t* pause) {
    for (uint32_t slept = 0; slept < *pause && !Stopped(); slept += kPauseStepMs) {
        PlatformSleep(kPauseStepMs);
    }
    *pause = *pause * 2 > kLongestPauseMs ? kLongestPauseMs : *pause * 2;
}

bool SyslogSender::Connect(std::string* error) {
    socket_ = NetConnect(target_.host.c_str(), target_.port.c_str(), target_.transport,
                         kConnectTimeoutMs, error);
    return socket_ != NET_NO_SOCKET;
}

void SyslogSender::Disconnect() {
    if (socket_ != NET_NO_SOCKET) NetClose(socket_);
    socket_ = NET_NO_SOCKET;
}

void SyslogSender::ReportTrouble(const std::string& error) {
    if (troubled_) return;
    troubled_ = true;
    fprintf(stderr, "slotlog: cannot send to %s: %s; trying again\n",
            DescribeSyslogTarget(target_).c_str(), error.c_str());
}

void SyslogSender::ReportRecovered() {
    if (!troubled_) return;
    troubled_ = false;
    fprintf(stderr, "slotlog: sending to %s again\n", DescribeSyslogTarget(target_).c_str());
}

bool SyslogSender::SendStream(const std::string& message) {
    framed_ = std::to_string(message.size());
    framed_ += ' ';
    framed_ += message;
    uint32_t pause = kFirstPauseMs;
    const uint64_t began = PlatformMonotonicMicroseconds();
    while (!Stopped()) {
        std::string error;
        if (socket_ != NET_NO_SOCKET && NetPeerClosed(socket_)) Disconnect();
        if (socket_ != NET_NO_SOCKET || Connect(&error)) {
            if (NetSendAll(socket_, framed_.data(), framed_.size(), &error)) {
                ReportRecovered();
                return true;
            }
            Disconnect();
        }
        if (Stopped()) break;  // the send or connect was cut short by the stop
        ReportTrouble(error);
        if (giveUpMs_ != 0 && (PlatformMonotonicMicroseconds() - began) / 1000 >= giveUpMs_) {
            fprintf(stderr, "slotlog: giving up on %s after %u s\n",
                    DescribeSyslogTarget(target_).c_str(), static_cast<unsigned>(giveUpMs_ / 1000));
            gaveUp_ = true;
            return false;
        }
        PauseLonger(&pause);
    }
    return false;
}

bool SyslogSender::SendDatagram(const std::string& message) {
    std::string error;
    uint32_t pause = kFirstPauseMs;
    // Without a socket there is nowhere to send: the host's name does not
    // resolve (yet). Waited for like a collector that is away.
    while (socket_ == NET_NO_SOCKET && !Connect(&error)) {
        ReportTrouble(error);
        PauseLonger(&pause);
        if (Stopped()) return false;
    }
    // A failed send may only report the refusal of an earlier datagram.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (NetSendAll(socket_, message.data(), message.size(), &error)) {
            ReportRecovered();
            return true;
        }
    }
    if (!troubled_) {
        fprintf(stderr, "slotlog: a message to %s was not sent: %s\n",
                DescribeSyslogTarget(target_).c_str(), error.c_str());
    }
    troubled_ = true;
    return true;  // given up: a datagram has no second chance
}
