// Builds without librelp: relp:// is refused when the command line is read.
#include "ship/relp_link.h"

// Implements the RELP link for builds without librelp: Open answers Refused and Write false, both
// with the same reason, while client_ stays null, so IsOpen is false and Confirmed stays 0.
bool RelpAvailable() { return false; }

RelpLink::RelpLink(const std::string& host, const std::string& port, const TlsOptions*)
    : host_(host), port_(port), useTls_(false) {}

RelpLink::~RelpLink() {}

LinkOpen RelpLink::Open(std::string* error) {
    *error = "RELP is not available in this build";
    return LinkOpen::Refused;
}

void RelpLink::Close() {}

bool RelpLink::Write(const std::string&, std::string* error) {
    *error = "RELP is not available in this build";
    return false;
}

uint64_t RelpLink::Confirmed() { return confirmed_; }

void RelpLink::Settle(uint32_t) {}
