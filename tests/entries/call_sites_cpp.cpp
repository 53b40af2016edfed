// The call sites from C++.
#include "slotlog.h"

#include "call_sites.h"

namespace {

int SiteArgument(int value) {
    ++g_siteArguments;
    return value;
}

const char* SiteText(const char* text) {
    ++g_siteArguments;
    return text;
}

}  // namespace

#define MODULE_SHORTNAME "site_late_cpp"
extern "C" void site_late_cpp(uint32_t* results)
#include "call_sites.inc"
#undef MODULE_SHORTNAME

#define MODULE_SHORTNAME "site_quiet_cpp"
extern "C" void site_quiet_cpp(uint32_t* results)
#include "call_sites.inc"
#undef MODULE_SHORTNAME

#define MODULE_SHORTNAME "site_race"
extern "C" uint32_t site_race_comment(void) { return SLOTLOG_COMMENT("race comment"); }
#undef MODULE_SHORTNAME
