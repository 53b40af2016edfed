// TLS through the system's own implementation on Windows (Schannel, behind
// SSPI), verified as tls_openssl.cpp verifies on Linux: the collector's
// certificate chain must end at a --ca certificate (or, without --ca, at a
// root of the system's store), be valid now and for server authentication,
// and carry the collector's name (an address among its IP addresses, a name
// among its DNS names, "*." standing for one leftmost label, or in its
// common name when it has no DNS names); TLS 1.2 at least.
//
// Schannel is asked for TLS 1.2 and 1.3 only, and to leave the certificate
// to the caller (SCH_CRED_MANUAL_CRED_VALIDATION): the chain is built by
// crypt32 and judged here, and the name is matched here, the same on every
// version of Windows and under Wine (whose SSL chain policy passes chains
// that end nowhere, and matches no IP addresses). The protocol that was
// agreed is checked again after the handshake.
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
#include <ws2tcpip.h>
#define SECURITY_WIN32
// SCH_CREDENTIALS, the form of the credentials that knows TLS 1.3.
#define SCHANNEL_USE_BLACKLISTS
#include <subauth.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>

#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ship/tls_session.h"
#include "system/file_names.h"
#include "system/stop_signal.h"
#include "system/win32_error.h"

#ifndef SP_PROT_TLS1_3_CLIENT
#define SP_PROT_TLS1_3_CLIENT 0x00002000
#endif
#ifndef SCH_USE_STRONG_CRYPTO
#define SCH_USE_STRONG_CRYPTO 0x00400000
#endif

struct TlsSession {
    CredHandle credentials;
    CtxtHandle context;
    bool hasContext;
    SOCKET socket;
    SecPkgContext_StreamSizes sizes;
    std::vector<char> incoming;  // received, not yet decrypted
    std::vector<char> record;    // one record being sent
    uint64_t bytesOnWire;
};

namespace {

// How long the collector may take over each step of the handshake.
const uint32_t kHandshakeStepMs = 10000;
const size_t kReceiveChunk = 16 * 1024 + 512;

const DWORD kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                            ISC_REQ_CONFIDENTIALITY | ISC_REQ_EXTENDED_ERROR |
                            ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                            ISC_REQ_MANUAL_CRED_VALIDATION;

std::string StatusText(SECURITY_STATUS status) {
    char hex[16];
    snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(status));
    std::string text = Win32ErrorText(static_cast<unsigned long>(status));
    return text.compare(0, 6, "error ") == 0 ? std::string("error ") + hex
                                              : text + " (" + hex + ")";
}

std::wstring Wide(const std::string& text) {
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0);
    std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                            size);
    }
    return wide;
}

bool SendAll(SOCKET socket, const char* data, size_t length, uint64_t* onWire,
             std::string* error) {
    if (!NetSendAll(static_cast<NetSocket>(socket), data, length, error)) return false;
    if (onWire != nullptr) *onWire += length;
    return true;
}

// Sends an output token of the context and frees it.
bool SendToken(SOCKET socket, SecBuffer* token, uint64_t* onWire, std::string* error) {
    bool sent = true;
    if (token->pvBuffer != nullptr && token->cbBuffer > 0) {
        sent = SendAll(socket, static_cast<const char*>(token->pvBuffer), token->cbBuffer, onWire,
                       error);
    }
    if (token->pvBuffer != nullptr) FreeContextBuffer(token->pvBuffer);
    token->pvBuffer = nullptr;
    token->cbBuffer = 0;
    return sent;
}

// Appends what the socket has, waiting at most `timeoutMs`; false with the
// reason when nothing came or the peer closed.
bool ReceiveMore(TlsSession* session, uint32_t timeoutMs, std::string* error) {
    char chunk[kReceiveChunk];
    int64_t got = NetReceive(static_cast<NetSocket>(session->socket), chunk, sizeof chunk,
                             timeoutMs, error);
    if (got == 0) *error = "the collector closed the connection";
    if (got <= 0) return false;
    session->incoming.insert(session->incoming.end(), chunk, chunk + got);
    return true;
}

// Keeps what the last call did not take (a SECBUFFER_EXTRA), or nothing.
void KeepExtra(TlsSession* session, const SecBuffer* buffers, int count) {
    for (int i = 0; i < count; ++i) {
        if (buffers[i].BufferType == SECBUFFER_EXTRA) {
            std::vector<char> rest(session->incoming.end() - buffers[i].cbBuffer,
                                   session->incoming.end());
            session->incoming.swap(rest);
            return;
        }
    }
    session->incoming.clear();
}

// The certificates of --ca: a file of PEM certificates (or one DER
// certificate), or a folder of such files.
bool LoadAuthorities(const std::string& ca, HCERTSTORE store, std::string* error) {
    std::vector<std::string> files;
    if (NamesAFolder(ca)) {
        std::error_code failed;
        for (const auto& entry : std::filesystem::directory_iterator(FileSystemPath(ca), failed)) {
            if (entry.is_regular_file(failed)) files.push_back(FileSystemName(entry.path()));
        }
    } else {
        files.push_back(ca);
    }
    int added = 0;
    for (const std::string& path : files) {
        FILE* file = OpenNamedFile(path, "rb");
        if (file == nullptr) continue;
        std::string text;
        char chunk[4096];
        size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() < (1u << 24)) {
            text.append(chunk, got);
        }
        fclose(file);
        const std::string begin = "-----BEGIN CERTIFICATE-----";
        const std::string end = "-----END CERTIFICATE-----";
        size_t at = text.find(begin);
        if (at == std::string::npos &&
            CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                             reinterpret_cast<const BYTE*>(text.data()),
                                             static_cast<DWORD>(text.size()),
                                             CERT_STORE_ADD_USE_EXISTING, nullptr)) {
            ++added;
        }
        while (at != std::string::npos) {
            size_t stop = text.find(end, at);
            if (stop == std::string::npos) break;
            std::string block = text.substr(at, stop + end.size() - at);
            DWORD size = 0;
            if (CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                     CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                                     nullptr)) {
                std::vector<BYTE> der(size);
                if (CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                         CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr,
                                         nullptr) &&
                    CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                     CERT_STORE_ADD_USE_EXISTING, nullptr)) {
                    ++added;
                }
            }
            at = text.find(begin, stop);
        }
    }
    if (added == 0) {
        *error = "cannot load the CA certificates of " + ca + ": no certificate found";
        return false;
    }
    return true;
}

bool IsAuthority(HCERTSTORE authorities, PCCERT_CONTEXT certificate) {
    PCCERT_CONTEXT found = CertFindCertificateInStore(
        authorities, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, certificate, nullptr);
    if (found == nullptr) return false;
    CertFreeCertificateContext(found);
    return true;
}

// Why a chain is not trusted, in the words OpenSSL uses on Linux; "" when
// it is: it ends at a --ca certificate (`authorities`), or without them at
// a root of the system's store, and nothing else is wrong with it.
std::string ChainFault(PCCERT_CHAIN_CONTEXT chain, HCERTSTORE authorities) {
    // Revocation is not asked for; no list may be at hand either.
    DWORD errors = chain->TrustStatus.dwErrorStatus &
                   ~static_cast<DWORD>(CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                                       CERT_TRUST_IS_OFFLINE_REVOCATION);
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    PCCERT_CONTEXT top = simple->rgpElement[simple->cElement - 1]->pCertContext;
    if (authorities != nullptr) {
        if (!IsAuthority(authorities, top)) return "unable to get local issuer certificate";
        errors &= ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT);
    }
    if (errors == 0) return "";
    if (errors & CERT_TRUST_IS_PARTIAL_CHAIN) return "unable to get local issuer certificate";
    if (errors & CERT_TRUST_IS_UNTRUSTED_ROOT) {
        return simple->cElement == 1 ? "self-signed certificate"
                                     : "self-signed certificate in certificate chain";
    }
    if (errors & CERT_TRUST_IS_NOT_TIME_VALID) return "certificate has expired or is not yet valid";
    if (errors & CERT_TRUST_IS_NOT_SIGNATURE_VALID) return "certificate signature failure";
    if (errors & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return "unsupported certificate purpose";
    if (errors & CERT_TRUST_IS_REVOKED) return "certificate revoked";
    char text[64];
    snprintf(text, sizeof text, "certificate chain error 0x%08lX",
             static_cast<unsigned long>(errors));
    return text;
}

bool SameDnsName(const std::wstring& pattern, const std::wstring& name) {
    if (pattern.size() > 2 && pattern[0] == L'*' && pattern[1] == L'.') {
        // One leftmost label, not an empty one, never a dot of its own.
        size_t dot = name.find(L'.');
        if (dot == 0 || dot == std::wstring::npos) return false;
        return CompareStringOrdinal(pattern.c_str() + 1, -1, name.c_str() + dot, -1, TRUE) ==
               CSTR_EQUAL;
    }
    return CompareStringOrdinal(pattern.c_str(), -1, name.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The address of `name` when it is a numeric IPv4 or IPv6 address.
bool NumericAddress(const std::string& name, std::vector<BYTE>* address) {
    addrinfo hints = {};
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    const BYTE* bytes = nullptr;
    size_t size = 0;
    if (found->ai_family == AF_INET) {
        bytes = reinterpret_cast<const BYTE*>(
            &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr);
        size = 4;
    } else if (found->ai_family == AF_INET6) {
        bytes = reinterpret_cast<const BYTE*>(
            &reinterpret_cast<const sockaddr_in6*>(found->ai_addr)->sin6_addr);
        size = 16;
    }
    if (bytes != nullptr) address->assign(bytes, bytes + size);
    freeaddrinfo(found);
    return bytes != nullptr;
}

// "" when the certificate carries `name`, else why not.
std::string NameFault(PCCERT_CONTEXT certificate, const std::string& name) {
    std::vector<BYTE> address;
    bool numeric = NumericAddress(name, &address);
    std::wstring wideName = Wide(name);
    bool hasDnsNames = false;
    PCERT_EXTENSION extension =
        CertFindExtension(szOID_SUBJECT_ALT_NAME2, certificate->pCertInfo->cExtension,
                          certificate->pCertInfo->rgExtension);
    CERT_ALT_NAME_INFO* names = nullptr;
    DWORD size = 0;
    if (extension != nullptr &&
        CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                            extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                            &size)) {
        for (DWORD i = 0; i < names->cAltEntry; ++i) {
            const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
            bool match = false;
            if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME) {
                hasDnsNames = true;
                match = !numeric && SameDnsName(entry.pwszDNSName, wideName);
            } else if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS) {
                match = numeric && entry.IPAddress.cbData == address.size() &&
                        memcmp(entry.IPAddress.pbData, address.data(), address.size()) == 0;
            }
            if (match) {
                LocalFree(names);
                return "";
            }
        }
        LocalFree(names);
    }
    if (numeric) return "IP address mismatch";
    if (!hasDnsNames) {
        wchar_t common[256];
        if (CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0,
                               const_cast<char*>(szOID_COMMON_NAME), common, 256) > 1 &&
            SameDnsName(common, wideName)) {
            return "";
        }
    }
    return "hostname mismatch";
}

// The collector's certificate against the authorities and the name; "" when
// it verifies.
std::string CertificateFault(TlsSession* session, const TlsOptions& options,
                             const std::string& name, std::string* error) {
    PCCERT_CONTEXT certificate = nullptr;
    SECURITY_STATUS status = QueryContextAttributesW(
        &session->context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
    if (status != SEC_E_OK || certificate == nullptr) return "the collector sent no certificate";
    HCERTSTORE authorities = nullptr;
    HCERTSTORE search = CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr);
    CertAddStoreToCollection(search, certificate->hCertStore, 0, 0);  // what the collector sent
    if (!options.ca.empty()) {
        authorities = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
        if (!LoadAuthorities(options.ca, authorities, error)) {
            CertCloseStore(authorities, 0);
            CertCloseStore(search, 0);
            CertFreeCertificateContext(certificate);
            return "";
        }
        CertAddStoreToCollection(search, authorities, 0, 0);
    }
    CERT_CHAIN_PARA parameters = {};
    parameters.cbSize = sizeof parameters;
    LPSTR serverUse[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
    parameters.RequestedUsage.Usage.rgpszUsageIdentifier = serverUse;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    std::string fault;
    if (!CertGetCertificateChain(nullptr, certificate, nullptr, search, &parameters, 0, nullptr,
                                 &chain)) {
        fault = "cannot build the certificate chain: " + Win32ErrorText(GetLastError());
    } else {
        fault = ChainFault(chain, authorities);
        CertFreeCertificateChain(chain);
    }
    if (fault.empty()) fault = NameFault(certificate, name);
    if (authorities != nullptr) CertCloseStore(authorities, 0);
    CertCloseStore(search, 0);
    CertFreeCertificateContext(certificate);
    return fault;
}

// The handshake to its end; false with the reason, and `refused` true when
// Schannel and the collector could not agree (a protocol older than TLS
// 1.2, no common cipher), false when the connection failed.
bool Handshake(TlsSession* session, const std::wstring& target, bool* refused,
               std::string* error) {
    *refused = false;
    SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, out};
    DWORD attributes = 0;
    SEC_WCHAR* name = const_cast<SEC_WCHAR*>(target.c_str());
    SECURITY_STATUS status =
        InitializeSecurityContextW(&session->credentials, nullptr, name, kContextFlags, 0, 0,
                                   nullptr, 0, &session->context, &outDesc, &attributes, nullptr);
    if (status != SEC_I_CONTINUE_NEEDED) {
        *refused = true;
        *error = "the TLS handshake failed: " + StatusText(status);
        return false;
    }
    session->hasContext = true;
    if (!SendToken(session->socket, &out[0], nullptr, error)) return false;
    bool wantData = true;
    int askedForCertificate = 0;
    for (;;) {
        if (wantData && !ReceiveMore(session, kHandshakeStepMs, error)) {
            *error = "the TLS handshake failed: " + *error;
            return false;
        }
        SecBuffer in[2] = {{static_cast<unsigned long>(session->incoming.size()), SECBUFFER_TOKEN,
                            session->incoming.data()},
                           {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc inDesc = {SECBUFFER_VERSION, 2, in};
        out[0] = {0, SECBUFFER_TOKEN, nullptr};
        status = InitializeSecurityContextW(&session->credentials, &session->context, name,
                                            kContextFlags, 0, 0, &inDesc, 0, nullptr, &outDesc,
                                            &attributes, nullptr);
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            wantData = true;
            continue;
        }
        // On success and on failure alike: what the collector is to get (an
        // alert too).
        std::string sendError;
        bool sent = SendToken(session->socket, &out[0], nullptr, &sendError);
        if (status == SEC_E_OK) {
            KeepExtra(session, in, 2);
            if (!sent) *error = sendError;
            return sent;
        }
        if (!sent) {
            *error = sendError;
            return false;
        }
        if (status == SEC_I_INCOMPLETE_CREDENTIALS && ++askedForCertificate <= 2) {
            // The collector asked for a certificate of ours: there is none,
            // and it decides whether to go on without one. The same input
            // is taken again.
            wantData = false;
            continue;
        }
        if (status == SEC_I_CONTINUE_NEEDED) {
            KeepExtra(session, in, 2);
            wantData = session->incoming.empty();
            continue;
        }
        *refused = true;
        *error = "the TLS handshake failed: " + StatusText(status);
        return false;
    }
}

void FreeSession(TlsSession* session) {
    if (session->hasContext) DeleteSecurityContext(&session->context);
    FreeCredentialsHandle(&session->credentials);
    delete session;
}

}  // namespace

bool TlsAvailable() { return true; }

TlsSession* TlsStart(NetSocket socket, const TlsOptions& options, const std::string& host,
                     bool* refused, std::string* error) {
    *refused = true;
    if (!options.cert.empty()) {
        *error = "a certificate of our own (--cert) is not available with Schannel in this build";
        return nullptr;
    }
    TlsSession* session = new TlsSession();
    session->hasContext = false;
    session->socket = static_cast<SOCKET>(socket);
    session->bytesOnWire = 0;
    const DWORD flags =
        SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
    // Every protocol but TLS 1.2 and 1.3 switched off, as systems that know
    // TLS 1.3 take it (SCH_CREDENTIALS); older ones, and Wine, take only the
    // older form, in which TLS 1.2 is the newest.
    TLS_PARAMETERS parameters = {};
    parameters.grbitDisabledProtocols = ~static_cast<DWORD>(SP_PROT_TLS1_2_CLIENT |
                                                            SP_PROT_TLS1_3_CLIENT);
    SCH_CREDENTIALS current = {};
    current.dwVersion = SCH_CREDENTIALS_VERSION;
    current.dwFlags = flags;
    current.cTlsParameters = 1;
    current.pTlsParameters = &parameters;
    SECURITY_STATUS status = AcquireCredentialsHandleW(
        nullptr, const_cast<SEC_WCHAR*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, &current,
        nullptr, nullptr, &session->credentials, nullptr);
    if (status != SEC_E_OK) {
        SCHANNEL_CRED older = {};
        older.dwVersion = SCHANNEL_CRED_VERSION;
        older.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
        older.dwFlags = flags;
        status = AcquireCredentialsHandleW(nullptr, const_cast<SEC_WCHAR*>(UNISP_NAME_W),
                                           SECPKG_CRED_OUTBOUND, nullptr, &older, nullptr,
                                           nullptr, &session->credentials, nullptr);
    }
    if (status != SEC_E_OK) {
        *error = "cannot start TLS: " + StatusText(status);
        delete session;
        return nullptr;
    }
    const std::string& name = options.serverName.empty() ? host : options.serverName;
    if (!Handshake(session, Wide(name), refused, error)) {
        // A collector that went away during the handshake is tried again;
        // one that speaks no TLS that is allowed here is not.
        if (StopRequested()) *error = "stopped";
        FreeSession(session);
        return nullptr;
    }
    *refused = true;
    SecPkgContext_ConnectionInfo connection = {};
    if (QueryContextAttributesW(&session->context, SECPKG_ATTR_CONNECTION_INFO, &connection) !=
            SEC_E_OK ||
        (connection.dwProtocol & (SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT)) == 0) {
        *error = "the TLS handshake failed: the collector agreed to a protocol older than TLS 1.2";
        FreeSession(session);
        return nullptr;
    }
    std::string loadError;
    std::string fault = CertificateFault(session, options, name, &loadError);
    if (!fault.empty() || !loadError.empty()) {
        *error = fault.empty() ? loadError : "the collector's certificate does not verify: " + fault;
        FreeSession(session);
        return nullptr;
    }
    if (QueryContextAttributesW(&session->context, SECPKG_ATTR_STREAM_SIZES, &session->sizes) !=
        SEC_E_OK) {
        *error = "cannot set up TLS for " + name;
        FreeSession(session);
        return nullptr;
    }
    return session;
}

bool TlsWriteAll(TlsSession* session, const char* data, size_t length, std::string* error) {
    const SecPkgContext_StreamSizes& sizes = session->sizes;
    while (length > 0) {
        size_t piece = length < sizes.cbMaximumMessage ? length : sizes.cbMaximumMessage;
        session->record.resize(sizes.cbHeader + piece + sizes.cbTrailer);
        char* at = session->record.data();
        memcpy(at + sizes.cbHeader, data, piece);
        SecBuffer buffers[4] = {
            {sizes.cbHeader, SECBUFFER_STREAM_HEADER, at},
            {static_cast<unsigned long>(piece), SECBUFFER_DATA, at + sizes.cbHeader},
            {sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, at + sizes.cbHeader + piece},
            {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc description = {SECBUFFER_VERSION, 4, buffers};
        SECURITY_STATUS status = EncryptMessage(&session->context, 0, &description, 0);
        if (status != SEC_E_OK) {
            *error = "the TLS write failed: " + StatusText(status);
            return false;
        }
        size_t total = buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
        if (!SendAll(session->socket, at, total, &session->bytesOnWire, error)) {
            if (StopRequested()) *error = "stopped";
            return false;
        }
        data += piece;
        length -= piece;
    }
    return true;
}

uint64_t TlsBytesOnWire(TlsSession* session) { return session->bytesOnWire; }

bool TlsPeerClosed(TlsSession* session, std::string* reason) {
    std::string error;
    while (NetReadable(static_cast<NetSocket>(session->socket))) {
        if (!ReceiveMore(session, 0, &error)) return true;  // closed, or reset
        for (;;) {
            if (session->incoming.empty()) break;
            SecBuffer buffers[4] = {{static_cast<unsigned long>(session->incoming.size()),
                                     SECBUFFER_DATA, session->incoming.data()},
                                    {0, SECBUFFER_EMPTY, nullptr},
                                    {0, SECBUFFER_EMPTY, nullptr},
                                    {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc description = {SECBUFFER_VERSION, 4, buffers};
            SECURITY_STATUS status = DecryptMessage(&session->context, &description, 0, nullptr);
            if (status == SEC_E_INCOMPLETE_MESSAGE) break;  // the rest of a record is on its way
            if (status == SEC_I_CONTEXT_EXPIRED) return true;  // the collector's close alert
            if (status == SEC_I_RENEGOTIATE) {
                // TLS 1.3 messages after the handshake (session tickets):
                // handed back to the context.
                std::vector<char> extra;
                for (const SecBuffer& buffer : buffers) {
                    if (buffer.BufferType == SECBUFFER_EXTRA) {
                        const char* from = static_cast<const char*>(buffer.pvBuffer);
                        extra.assign(from, from + buffer.cbBuffer);
                    }
                }
                SecBuffer in[2] = {{static_cast<unsigned long>(extra.size()), SECBUFFER_TOKEN,
                                    extra.data()},
                                   {0, SECBUFFER_EMPTY, nullptr}};
                SecBufferDesc inDesc = {SECBUFFER_VERSION, 2, in};
                SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
                SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, out};
                DWORD attributes = 0;
                session->incoming.swap(extra);
                status = InitializeSecurityContextW(&session->credentials, &session->context,
                                                    nullptr, kContextFlags, 0, 0, &inDesc, 0,
                                                    nullptr, &outDesc, &attributes, nullptr);
                if (!SendToken(session->socket, &out[0], &session->bytesOnWire, &error)) {
                    return true;
                }
                if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
                    *reason = "the collector ended TLS: " + StatusText(status);
                    return true;
                }
                KeepExtra(session, in, 2);
                continue;
            }
            if (status != SEC_E_OK) {
                *reason = "the collector ended TLS: " + StatusText(status);
                return true;
            }
            // A collector has nothing to say: what it sent is dropped.
            KeepExtra(session, buffers, 4);
        }
    }
    return false;
}

void TlsEnd(TlsSession* session) {
    DWORD shutdown = SCHANNEL_SHUTDOWN;
    SecBuffer control[1] = {{sizeof shutdown, SECBUFFER_TOKEN, &shutdown}};
    SecBufferDesc controlDesc = {SECBUFFER_VERSION, 1, control};
    if (ApplyControlToken(&session->context, &controlDesc) == SEC_E_OK) {
        SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
        SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, out};
        DWORD attributes = 0;
        SECURITY_STATUS status = InitializeSecurityContextW(
            &session->credentials, &session->context, nullptr, kContextFlags, 0, 0, nullptr, 0,
            nullptr, &outDesc, &attributes, nullptr);
        std::string error;
        if (status == SEC_E_OK || status == SEC_I_CONTEXT_EXPIRED) {
            SendToken(session->socket, &out[0], &session->bytesOnWire, &error);
        } else if (out[0].pvBuffer != nullptr) {
            FreeContextBuffer(out[0].pvBuffer);
        }
    }
    FreeSession(session);
}
