#include <errno.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "platform/platform.h"
#include "ship/tls_session.h"
#include "system/stop_signal.h"

struct TlsSession {
    SSL_CTX* context;
    SSL* ssl;
};

namespace {

std::string OpenSslError(const char* fallback) {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return fallback;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

bool IsAddress(const std::string& host) {
    ASN1_OCTET_STRING* address = a2i_IPADDRESS(host.c_str());
    if (address == nullptr) return false;
    ASN1_OCTET_STRING_free(address);
    return true;
}

bool LoadTrust(SSL_CTX* context, const std::string& ca, std::string* error) {
    if (ca.empty()) {
        if (SSL_CTX_set_default_verify_paths(context) == 1) return true;
        *error = "cannot load the system's CA certificates: " + OpenSslError("unknown");
        return false;
    }
    if (SSL_CTX_load_verify_file(context, ca.c_str()) == 1) return true;
    ERR_clear_error();
    if (SSL_CTX_load_verify_dir(context, ca.c_str()) == 1) return true;
    *error = "cannot load the CA certificates of " + ca + ": " + OpenSslError("unknown");
    return false;
}

bool LoadOwnCertificate(SSL_CTX* context, const TlsOptions& options, std::string* error) {
    if (options.cert.empty()) return true;
    if (SSL_CTX_use_certificate_chain_file(context, options.cert.c_str()) != 1) {
        *error = "cannot load the certificate " + options.cert + ": " + OpenSslError("unknown");
        return false;
    }
    const std::string& key = options.key.empty() ? options.cert : options.key;
    if (SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context) != 1) {
        *error = "cannot use the private key " + key + ": " + OpenSslError("unknown");
        return false;
    }
    return true;
}

// Why a handshake failed, for people.
std::string HandshakeError(SSL* ssl, int result) {
    long verified = SSL_get_verify_result(ssl);
    if (verified != X509_V_OK) {
        return std::string("the collector's certificate does not verify: ") +
               X509_verify_cert_error_string(verified);
    }
    int code = SSL_get_error(ssl, result);
    if (code == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
        return "the TLS handshake failed: the collector closed the connection";
    }
    return "the TLS handshake failed: " + OpenSslError("no reason given");
}

// How long a collector may take to answer the handshake, and how often the
// stop flag is looked at meanwhile: a stop that comes just before a wait
// began must not be missed for the whole wait.
const uint32_t kHandshakeTimeoutMs = 10000;
const uint32_t kStopLookMs = 100;
const int kHandshakeUnanswered = -2;

// SSL_connect on the socket in non-blocking mode, waiting for the collector
// in short steps until the handshake is done, fails, times out or a stop
// comes: 1 done, kHandshakeUnanswered (with the reason) for a timeout or a
// stop, else SSL_connect's failed result.
int Handshake(SSL* ssl, NetSocket socket, std::string* error) {
    NetSetNonBlocking(socket, true);
    const uint64_t deadline = PlatformMonotonicMicroseconds() + kHandshakeTimeoutMs * 1000ull;
    int result;
    for (;;) {
        result = SSL_connect(ssl);
        if (result == 1) break;
        int code = SSL_get_error(ssl, result);
        if (code != SSL_ERROR_WANT_READ && code != SSL_ERROR_WANT_WRITE) break;
        if (StopRequested()) {
            *error = "stopped";
            result = kHandshakeUnanswered;
            break;
        }
        uint64_t now = PlatformMonotonicMicroseconds();
        if (now >= deadline) {
            *error = "the TLS handshake got no answer from the collector within " +
                     std::to_string(kHandshakeTimeoutMs / 1000) + " s";
            result = kHandshakeUnanswered;
            break;
        }
        uint64_t leftMs = (deadline - now + 999) / 1000;
        NetWaitReady(socket, code == SSL_ERROR_WANT_WRITE,
                     leftMs < kStopLookMs ? static_cast<uint32_t>(leftMs) : kStopLookMs);
    }
    NetSetNonBlocking(socket, false);
    return result;
}

}  // namespace

bool TlsAvailable() { return true; }

TlsSession* TlsStart(NetSocket socket, const TlsOptions& options, const std::string& host,
                     bool* refused, std::string* error) {
    *refused = true;
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr) {
        *error = OpenSslError("cannot start TLS");
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // A write that the peer's window holds up must not be half-done.
    SSL_CTX_clear_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE);
    // A read that found only session tickets (TLS 1.3 collectors send them
    // after the handshake) returns instead of waiting for data that a
    // collector never sends.
    SSL_CTX_clear_mode(context, SSL_MODE_AUTO_RETRY);
#if defined(SSL_OP_IGNORE_UNEXPECTED_EOF)
    // A collector that dies sends no close alert: its end is the end of a
    // connection, as over plain TCP, not a protocol error.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
#endif
    if (!LoadTrust(context, options.ca, error) || !LoadOwnCertificate(context, options, error)) {
        SSL_CTX_free(context);
        return nullptr;
    }
    SSL* ssl = SSL_new(context);
    const std::string& name = options.serverName.empty() ? host : options.serverName;
    bool named = ssl != nullptr && SSL_set_fd(ssl, NetDescriptor(socket)) == 1;
    if (named && IsAddress(name)) {
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str()) == 1;
    } else if (named) {
        named = SSL_set1_host(ssl, name.c_str()) == 1 &&
                SSL_set_tlsext_host_name(ssl, name.c_str()) == 1;
    }
    if (!named) {
        *error = "cannot set up TLS for " + name + ": " + OpenSslError("unknown");
        SSL_free(ssl);
        SSL_CTX_free(context);
        return nullptr;
    }
    int result = Handshake(ssl, socket, error);
    if (result == kHandshakeUnanswered) {
        SSL_free(ssl);
        SSL_CTX_free(context);
        *refused = false;
        return nullptr;
    }
    if (result != 1) {
        // Only a certificate that does not verify is known to stay wrong;
        // anything else (a collector that went away or ended the handshake)
        // is tried again, as a TCP connection that failed.
        *refused = SSL_get_verify_result(ssl) != X509_V_OK;
        *error = StopRequested() ? std::string("stopped") : HandshakeError(ssl, result);
        SSL_free(ssl);
        SSL_CTX_free(context);
        return nullptr;
    }
    return new TlsSession{context, ssl};
}

bool TlsWriteAll(TlsSession* session, const char* data, size_t length, std::string* error) {
    while (length > 0) {
        size_t written = 0;
        errno = 0;  // tells a failed send from an end without one
        if (SSL_write_ex(session->ssl, data, length, &written) != 1) {
            int code = SSL_get_error(session->ssl, 0);
            // Records of the protocol's own came first, or a signal other
            // than a stop cut the wait short.
            bool again = code == SSL_ERROR_WANT_READ ||
                         (code == SSL_ERROR_WANT_WRITE && errno == EINTR);
            if (again && !StopRequested()) continue;
            // Else the socket's send failed (wanting to write again on a
            // socket that blocks is its stall limit), or TLS did.
            if (code == SSL_ERROR_WANT_WRITE || (code == SSL_ERROR_SYSCALL && errno != 0)) {
                ERR_clear_error();
                *error = NetSendErrorText();
            } else if (code == SSL_ERROR_SYSCALL || code == SSL_ERROR_ZERO_RETURN) {
                ERR_clear_error();
                *error = "the connection failed";
            } else {
                *error = OpenSslError("the TLS write failed");
            }
            if (StopRequested()) *error = "stopped";
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

uint64_t TlsBytesOnWire(TlsSession* session) {
    return BIO_number_written(SSL_get_wbio(session->ssl));
}

bool TlsPeerClosed(TlsSession* session, std::string* reason) {
    char scratch[512];
    int descriptor = SSL_get_fd(session->ssl);
    while (SSL_pending(session->ssl) > 0 || NetReadable(static_cast<NetSocket>(descriptor))) {
        int got = SSL_read(session->ssl, scratch, sizeof scratch);
        if (got > 0) continue;  // a collector has nothing to say: dropped
        int code = SSL_get_error(session->ssl, got);
        // A record that is only part read, or a ticket: not an end.
        if (code == SSL_ERROR_WANT_READ) return false;
        if (code == SSL_ERROR_SSL) *reason = "the collector ended TLS: " + OpenSslError("no reason");
        return true;
    }
    return false;
}

void TlsEnd(TlsSession* session) {
    SSL_shutdown(session->ssl);
    SSL_free(session->ssl);
    SSL_CTX_free(session->context);
    delete session;
}
