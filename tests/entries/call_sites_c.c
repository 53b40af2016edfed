/* The call sites from C. */
#include "slotlog.h"

#include "call_sites.h"

int g_siteArguments = 0;

static int SiteArgument(int value) {
    ++g_siteArguments;
    return value;
}

static const char* SiteText(const char* text) {
    ++g_siteArguments;
    return text;
}

#define MODULE_SHORTNAME "site_late_c"
void site_late_c(uint32_t* results)
#include "call_sites.inc"
#undef MODULE_SHORTNAME

#define MODULE_SHORTNAME "site_quiet_c"
void site_quiet_c(uint32_t* results)
#include "call_sites.inc"
#undef MODULE_SHORTNAME

/* The names as const char arrays. */
static const char kArrayName[] = "site_array_c";
static const char kArrayQuietName[] = "site_array_quiet_c";

#define MODULE_SHORTNAME kArrayName
void site_array_c(uint32_t* results)
#include "call_sites.inc"
#undef MODULE_SHORTNAME

#define MODULE_SHORTNAME kArrayQuietName
void site_array_quiet_c(uint32_t* results)
#include "call_sites.inc"
#undef MODULE_SHORTNAME
