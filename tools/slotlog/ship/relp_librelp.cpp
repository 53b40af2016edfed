#include <stddef.h>  // librelp.h needs size_t

// librelp.h has no C++ guards.
extern "C" {
#include <librelp.h>
}
#include <sys/socket.h>

#include <vector>

#include "ship/relp_link.h"

#if defined(SLOTLOG_RELP_OPENSSL)
#include <elf.h>
#include <link.h>
#include <stdio.h>
#include <string.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>

// librelp's OpenSSL code (1.11.0, the newest measured) takes the collector's
// certificate with SSL_get1_peer_certificate in every TLS session to check
// its name, and never gives it back: it has no X509_free to call. That
// kept about 5 KB a session for the life of the process, without bound
// over the reconnects of a long-running follower (bench/ship/
// relp_memory.py). The function is defined here, as OpenSSL defines it,
// so that what librelp takes while a session of ours connects is known
// and given back once that session is gone; only a librelp that cannot
// give it back itself (no X509_free among its imports) is helped so.
namespace {

thread_local std::vector<void*>* g_taken = nullptr;

// Whether the loaded librelp imports `symbol`, read from its ELF file's
// dynamic symbols. -1 when that cannot be told.
int LibrelpImports(const char* symbol) {
    std::string path;
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* found) {
            if (info->dlpi_name != nullptr && strstr(info->dlpi_name, "/librelp.so") != nullptr) {
                *static_cast<std::string*>(found) = info->dlpi_name;
                return 1;
            }
            return 0;
        },
        &path);
    FILE* file = path.empty() ? nullptr : fopen(path.c_str(), "rb");
    if (file == nullptr) return -1;
    std::vector<char> image;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) image.insert(image.end(), buffer, buffer + got);
    fclose(file);
    auto fits = [&](uint64_t at, uint64_t size) { return at <= image.size() && size <= image.size() - at; };
    Elf64_Ehdr header;
    if (!fits(0, sizeof header)) return -1;
    memcpy(&header, image.data(), sizeof header);
    if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shentsize != sizeof(Elf64_Shdr) ||
        !fits(header.e_shoff, uint64_t{header.e_shnum} * sizeof(Elf64_Shdr))) {
        return -1;
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    memcpy(sections.data(), image.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& symbols : sections) {
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_link >= sections.size()) continue;
        const Elf64_Shdr& names = sections[symbols.sh_link];
        if (!fits(symbols.sh_offset, symbols.sh_size) || !fits(names.sh_offset, names.sh_size)) {
            return -1;
        }
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= symbols.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym entry;
            memcpy(&entry, image.data() + symbols.sh_offset + at, sizeof entry);
            if (entry.st_shndx != SHN_UNDEF || entry.st_name >= names.sh_size) continue;
            const char* name = image.data() + names.sh_offset + entry.st_name;
            if (strnlen(name, names.sh_size - entry.st_name) == strlen(symbol) &&
                strcmp(name, symbol) == 0) {
                return 1;
            }
        }
        return 0;
    }
    return -1;
}

bool LibrelpLeaksPeerCertificates() {
    static const bool leaks = LibrelpImports("SSL_get1_peer_certificate") == 1 &&
                              LibrelpImports("X509_free") == 0;
    return leaks;
}

// What librelp takes between these two, on this thread, is kept in `taken`.
void WatchPeerCertificates(std::vector<void*>* taken) { g_taken = taken; }

void GiveBackPeerCertificates(std::vector<void*>* taken) {
    if (LibrelpLeaksPeerCertificates()) {
        for (void* certificate : *taken) X509_free(static_cast<X509*>(certificate));
    }
    taken->clear();
}

}  // namespace

extern "C" X509* SSL_get1_peer_certificate(const SSL* ssl) {
    X509* certificate = SSL_get0_peer_certificate(ssl);
    if (certificate == nullptr) return nullptr;
    X509_up_ref(certificate);
    if (g_taken != nullptr) g_taken->push_back(certificate);
    return certificate;
}
#else
namespace {
void WatchPeerCertificates(std::vector<void*>*) {}
void GiveBackPeerCertificates(std::vector<void*>* taken) { taken->clear(); }
}  // namespace
#endif

namespace {

// Given to librelp and also used for the sum in Confirmed. If the two differed, messages could be
// counted as arrived too early.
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
    std::vector<void*> certificates;  // the collector's, as librelp took them
};

namespace {

// The callbacks are registered on the engine before Configure sets the user pointer, hence the
// test for null. A later message replaces an earlier one.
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

// This callback gets no user pointer, so there is no client to keep its message in.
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
    GiveBackPeerCertificates(&client->certificates);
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
    // librelp takes plain char pointers, so each string is copied into a writable buffer with its
    // own terminator.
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
        // Without a key path, the certificate's file is taken to hold the key as well. A key
        // without a certificate is ignored.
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
    RelpClient* client = new RelpClient{nullptr, nullptr, std::string(), {}};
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
    WatchPeerCertificates(&client->certificates);
    relpRetVal result = relpCltConnect(client->client, AF_UNSPEC, port.data(), host.data());
    WatchPeerCertificates(nullptr);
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

// broken_ is left as it is, so PeerClosed still reports a broken session until Open clears it.
void RelpLink::Close() {
    if (client_ != nullptr) Destroy(client_);
    client_ = nullptr;
    written_ = 0;
    confirmed_ = 0;
}

bool RelpLink::Write(const std::string& message, std::string* error) {
    // Cleared so that Reason cannot give an older message as the cause of this failure.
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
    // The count never goes down. After 130 messages the window proves 130 - 128 = 2; once Settle
    // has confirmed all 130, a later call still works out 2 and must not fall back to it.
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
    GiveBackPeerCertificates(&client_->certificates);
    delete client_;
    client_ = nullptr;
    if (clean) {
        confirmed_ = written_;
    } else {
        broken_ = true;
    }
}
