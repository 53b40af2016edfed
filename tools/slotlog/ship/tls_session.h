// TLS on a connected socket, for syslog over TLS (RFC 5425) and RELP's
// options: the collector's certificate verified against the CA given (or
// the system's store) and its name against the host; TLS 1.2 at least; a
// certificate of our own for collectors that ask for one. tls_openssl.cpp
// implements it with OpenSSL; tls_unavailable.cpp in builds without it.
#ifndef SLOTLOG_TOOLS_TLS_SESSION_H
#define SLOTLOG_TOOLS_TLS_SESSION_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "system/net.h"

struct TlsOptions {
    std::string ca;          // a file of PEM certificates or a hashed folder; "": the system's
    std::string cert;        // our own certificate chain (PEM), for mutual TLS
    std::string key;         // its private key (PEM)
    std::string serverName;  // the name the collector's certificate must carry; "": the host
};

struct TlsSession;

// Whether this build has TLS at all.
bool TlsAvailable();

// The handshake over `socket`, verifying the collector as `host` (or the
// options' server name). Null with the reason on failure; `refused` true
// when the collector or our own files can never be right (a certificate
// that does not verify, a key that cannot be read), so trying again is
// pointless.
TlsSession* TlsStart(NetSocket socket, const TlsOptions& options, const std::string& host,
                     bool* refused, std::string* error);

bool TlsWriteAll(TlsSession* session, const char* data, size_t length, std::string* error);

// Bytes written to the socket so far, records and all.
uint64_t TlsBytesOnWire(TlsSession* session);

// The collector closed the connection (or reset it); what it sent is read
// and dropped; `reason` is its alert when it sent one. Never waits for more
// than a record already on its way.
bool TlsPeerClosed(TlsSession* session, std::string* reason);

// Sends the close alert and frees the session; the socket stays open.
void TlsEnd(TlsSession* session);

#endif  // SLOTLOG_TOOLS_TLS_SESSION_H
