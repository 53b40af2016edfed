// Builds without a TLS library: tls:// and RELP over TLS are refused when
// the command line is read.
#include "ship/tls_session.h"

struct TlsSession {};

bool TlsAvailable() { return false; }

TlsSession* TlsStart(NetSocket, const TlsOptions&, const std::string&, bool* refused,
                     std::string* error) {
    *refused = true;
    *error = "TLS is not available in this build";
    return nullptr;
}

bool TlsWriteAll(TlsSession*, const char*, size_t, std::string* error) {
    *error = "TLS is not available in this build";
    return false;
}

uint64_t TlsBytesOnWire(TlsSession*) { return 0; }

bool TlsPeerClosed(TlsSession*, std::string*) { return true; }

void TlsEnd(TlsSession*) {}
