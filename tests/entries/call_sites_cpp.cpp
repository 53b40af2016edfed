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

// The names as const char arrays.
static const char kArrayName[] = "site_array_cpp";
static const char kArrayQuietName[] = "site_array_quiet_cpp";

#define MODULE_SHORTNAME kArrayName
extern "C" void site_array_cpp(uint32_t* results)
#include "call_sites.inc"
#undef MODULE_SHORTNAME

#define MODULE_SHORTNAME kArrayQuietName
extern "C" void site_array_quiet_cpp(uint32_t* results)
#include "call_sites.inc"
#undef MODULE_SHORTNAME

#define MODULE_SHORTNAME "site_race"
extern "C" uint32_t site_race_comment(void) { return SLOTLOG_COMMENT("race comment"); }
#undef MODULE_SHORTNAME
