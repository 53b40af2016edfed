/*
 * Carries syslog messages over TCP or TLS and judges their arrival by the bytes the system still
 * holds, as the collector sends no answers. Write notes where each message ends in the stream, and
 * Confirmed drops the ends that have been passed. Open must come before Write; Close clears ends
 * and counts.
 */
#include "ship/stream_link.h"

#include "platform/platform.h"

namespace {

const uint32_t kConnectTimeoutMs = 5000;
const uint32_t kSettleStepMs = 10;

}  // namespace

StreamLink::StreamLink(const std::string& host, const std::string& port, const TlsOptions* tls)
    : host_(host), port_(port), useTls_(tls != nullptr) {
    if (tls != nullptr) tlsOptions_ = *tls;
}

StreamLink::~StreamLink() { Close(); }

LinkOpen StreamLink::Open(std::string* error) {
    Close();
    socket_ = NetConnect(host_.c_str(), port_.c_str(), NET_TCP, kConnectTimeoutMs, error);
    if (socket_ == NET_NO_SOCKET) return LinkOpen::Failed;
    if (useTls_) {
        bool refused = false;
        tls_ = TlsStart(socket_, tlsOptions_, host_, &refused, error);
        if (tls_ == nullptr) {
            Close();
            return refused ? LinkOpen::Refused : LinkOpen::Failed;
        }
    }
    return LinkOpen::Open;
}

void StreamLink::Close() {
    // TLS ends first because it runs over the socket closed below.
    if (tls_ != nullptr) TlsEnd(tls_);
    tls_ = nullptr;
    if (socket_ != NET_NO_SOCKET) NetClose(socket_);
    socket_ = NET_NO_SOCKET;
    written_ = 0;
    ends_.clear();
    confirmed_ = 0;
}

bool StreamLink::PeerClosed(std::string* reason) {
    *reason = "the connection was closed";
    if (socket_ == NET_NO_SOCKET) return true;
    return tls_ != nullptr ? TlsPeerClosed(tls_, reason) : NetPeerClosed(socket_);
}

bool StreamLink::Write(const std::string& message, std::string* error) {
    // The length in front tells the collector where a message ends: "hello" is sent as "5 hello".
    framed_ = std::to_string(message.size());
    framed_ += ' ';
    framed_ += message;
    if (tls_ != nullptr) {
        if (!TlsWriteAll(tls_, framed_.data(), framed_.size(), error)) return false;
        // Under TLS more bytes cross the socket than were framed, and the unsent count is in
        // socket bytes, so ends must be too.
        written_ = TlsBytesOnWire(tls_);
    } else {
        if (!NetSendAll(socket_, framed_.data(), framed_.size(), error)) return false;
        written_ += framed_.size();
    }
    ends_.push_back(written_);
    return true;
}

uint64_t StreamLink::Confirmed() {
    if (socket_ == NET_NO_SOCKET) return confirmed_;
    int64_t unsent = NetUnsentBytes(socket_);
    // A system that cannot tell: what the kernel took counts.
    uint64_t acknowledged = written_;
    if (unsent >= 0) {
        acknowledged = static_cast<uint64_t>(unsent) < written_
                           ? written_ - static_cast<uint64_t>(unsent)
                           : 0;
    }
    // With 1000 written and 300 unsent, 700 are acknowledged: of ends 400, 700 and 1000, two are
    // confirmed.
    while (!ends_.empty() && ends_.front() <= acknowledged) {
        ends_.pop_front();
        ++confirmed_;
    }
    return confirmed_;
}

void StreamLink::Settle(uint32_t timeoutMs) {
    // A timeout of 0 checks nothing.
    for (uint32_t waited = 0; waited < timeoutMs; waited += kSettleStepMs) {
        Confirmed();
        std::string reason;
        if (ends_.empty() || PeerClosed(&reason)) return;
        PlatformSleep(kSettleStepMs);
    }
}
