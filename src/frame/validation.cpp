#include "frame/validation.h"

#include <string.h>

#include "frame/counted_string.h"
#include "frame/registry.h"

namespace {

// The length counts at most `maximum` characters, but the search for a
// forbidden character runs over the whole terminated string.
uint32_t IsValid(const char* text, uint32_t maximum, const char* forbidden) {
    if (text == nullptr) return 0;
    if (CountedLength(text, maximum) >= SLOTLOG_NAME_CAPACITY) return 0;
    // One pass over the whole string: which forbidden character comes first
    // does not change the answer.
    return strpbrk(text, forbidden) == nullptr ? 1u : 0u;
}

}  // namespace

uint32_t ModuleNameIsValid(const char* moduleName, uint32_t maximum) {
    return IsValid(moduleName, maximum, "<>:\"/\\|?*");
}

uint32_t LogPathIsValid(const char* path, uint32_t maximum) {
    return IsValid(path, maximum, "*?<>|[];=#");
}
