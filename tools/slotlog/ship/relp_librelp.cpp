#include <stddef.h>  // librelp.h needs size_t

// librelp.h has no C++ guards.
extern "C" {
#include <librelp.h>
}
#include <sys/socket.h>

#include <vector>

#include "ship/relp_link.h"

namespace {

const int kWindowSize = 128;
// librelp waits this long for an answer before it takes the session for
// broken; a stop is seen after at most that long, too.
const unsigned kAnswerTimeoutSeconds = 3;
const int kConnectTimeoutSeconds = 5;

}  // namespace

struct RelpClient {
    relpEngine_t* engine;
    relpClt_t* client;
    std::string error;  // the last that librelp reported
};

namespace {

void OnError(void* user, char* object, char* message, relpRetVal) {
    RelpClient* client = static_cast<RelpClient*>(user);
    if (client != nullptr && message != nullptr) client->error = message;
    (void)object;
}

void OnAuthError(void* user, char* peer, char* message, relpRetVal) {
    RelpClient* client = static_cast<RelpClient*>(user);
    if (client == nullptr) return;
    client->error = std::string("the collector's certificate was refused: ") +
                    (message != nullptr ? message : "") +
                    (peer != nullptr ? std::string(" (") + peer + ")" : std::string());
}

void OnGenericError(char*, char*, relpRetVal) {}

// librelp calls its debug printer unasked (and a null one crashes it).
void NoDebugOutput(char*, ...) {}

std::string Reason(const RelpClient* client, relpRetVal result, const char* fallback) {
    if (!client->error.empty()) return client->error;
    if (result == RELP_RET_TIMED_OUT) {
        return "no answer within " + std::to_string(kAnswerTimeoutSeconds) + " s";
    }
    return std::string(fallback) + " (librelp error " + std::to_string(result) + ")";
}

void Destroy(RelpClient* client) {
    if (client->client != nullptr) relpEngineCltDestruct(client->engine, &client->client);
    if (client->engine != nullptr) relpEngineDestruct(&client->engine);
    delete client;
}

bool Configure(RelpClient* client, const TlsOptions* tls, const std::string& host) {
    relpClt_t* c = client->client;
    if (relpCltSetUsrPtr(c, client) != RELP_RET_OK ||
        relpCltSetTimeout(c, kAnswerTimeoutSeconds) != RELP_RET_OK ||
        relpCltSetConnTimeout(c, kConnectTimeoutSeconds) != RELP_RET_OK ||
        relpCltSetWindowSize(c, kWindowSize) != RELP_RET_OK) {
        return false;
    }
    if (tls == nullptr) return true;
    // The collector's name is checked against its certificate; the CA file
    // is librelp's (it takes no folder and no system store).
    std::string name = tls->serverName.empty() ? host : tls->serverName;
    std::vector<char> peer(name.begin(), name.end());
    peer.push_back('\0');
    std::vector<char> ca(tls->ca.begin(), tls->ca.end());
    ca.push_back('\0');
    if (relpCltEnableTLS(c) != RELP_RET_OK ||
        relpCltSetAuthMode(c, const_cast<char*>("name")) != RELP_RET_OK ||
        relpCltAddPermittedPeer(c, peer.data()) != RELP_RET_OK ||
        (!tls->ca.empty() && relpCltSetCACert(c, ca.data()) != RELP_RET_OK)) {
        return false;
    }
    if (!tls->cert.empty()) {
        std::vector<char> cert(tls->cert.begin(), tls->cert.end());
        cert.push_back('\0');
        std::string keyPath = tls->key.empty() ? tls->cert : tls->key;
        std::vector<char> key(keyPath.begin(), keyPath.end());
        key.push_back('\0');
        if (relpCltSetOwnCert(c, cert.data()) != RELP_RET_OK ||
            relpCltSetPrivKey(c, key.data()) != RELP_RET_OK) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool RelpAvailable() { return true; }

RelpLink::RelpLink(const std::string& host, const std::string& port, const TlsOptions* tls)
    : host_(host), port_(port), useTls_(tls != nullptr) {
    if (tls != nullptr) tlsOptions_ = *tls;
}

RelpLink::~RelpLink() { Close(); }

LinkOpen RelpLink::Open(std::string* error) {
    Close();
    RelpClient* client = new RelpClient{nullptr, nullptr, std::string()};
    if (relpEngineConstruct(&client->engine) != RELP_RET_OK) {
        *error = "cannot start librelp";
        delete client;
        return LinkOpen::Failed;
    }
    relpEngineSetDbgprint(client->engine, NoDebugOutput);
    relpEngineSetTLSLib(client->engine, RELP_USE_OPENSSL);
    relpEngineSetEnableCmd(client->engine, reinterpret_cast<unsigned char*>(
                                               const_cast<char*>("syslog")),
                           eRelpCmdState_Required);
    relpEngineSetOnErr(client->engine, OnError);
    relpEngineSetOnAuthErr(client->engine, OnAuthError);
    relpEngineSetOnGenericErr(client->engine, OnGenericError);
    if (relpEngineCltConstruct(client->engine, &client->client) != RELP_RET_OK ||
        !Configure(client, useTls_ ? &tlsOptions_ : nullptr, host_)) {
        *error = "cannot set up RELP: " + client->error;
        Destroy(client);
        return LinkOpen::Refused;
    }
    std::vector<unsigned char> port(port_.begin(), port_.end());
    port.push_back('\0');
    std::vector<unsigned char> host(host_.begin(), host_.end());
    host.push_back('\0');
    relpRetVal result = relpCltConnect(client->client, AF_UNSPEC, port.data(), host.data());
    if (result != RELP_RET_OK) {
        *error = Reason(client, result, "cannot connect");
        bool refused = result == RELP_RET_AUTH_ERR_NAME || result == RELP_RET_AUTH_ERR_FP ||
                       result == RELP_RET_AUTH_CERT_INVL || result == RELP_RET_ERR_TLS_SETUP;
        Destroy(client);
        return refused ? LinkOpen::Refused : LinkOpen::Failed;
    }
    client_ = client;
    broken_ = false;
    written_ = 0;
    confirmed_ = 0;
    return LinkOpen::Open;
}

void RelpLink::Close() {
    if (client_ != nullptr) Destroy(client_);
    client_ = nullptr;
    written_ = 0;
    confirmed_ = 0;
}

bool RelpLink::Write(const std::string& message, std::string* error) {
    client_->error.clear();
    relpRetVal result = relpCltSendSyslog(
        client_->client,
        reinterpret_cast<unsigned char*>(const_cast<char*>(message.data())), message.size());
    if (result != RELP_RET_OK) {
        *error = Reason(client_, result, "the session broke");
        broken_ = true;
        return false;
    }
    ++written_;
    return true;
}

uint64_t RelpLink::Confirmed() {
    // librelp sends a message only while fewer than a window are
    // unanswered: all but the last window's are answered.
    uint64_t answered = written_ > kWindowSize ? written_ - kWindowSize : 0;
    if (answered > confirmed_) confirmed_ = answered;
    return confirmed_;
}

void RelpLink::Settle(uint32_t) {
    if (client_ == nullptr || confirmed_ == written_) return;
    // The close is answered after every message before it.
    client_->error.clear();
    relpRetVal result = relpEngineCltDestruct(client_->engine, &client_->client);
    bool clean = result == RELP_RET_OK && client_->error.empty();
    relpEngineDestruct(&client_->engine);
    delete client_;
    client_ = nullptr;
    if (clean) {
        confirmed_ = written_;
    } else {
        broken_ = true;
    }
}
