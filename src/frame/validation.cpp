#include "frame/validation.h"

#include <string.h>

#include "frame/registry.h"

namespace {

// The length counts at most `maximum` characters, but the search for a
// forbidden character runs over the whole terminated string.
uint32_t IsValid(const char* text, uint32_t maximum, const char* forbidden) {
    if (text == nullptr) return 0;
    uint32_t length = 0;
    while (length < maximum && text[length] != '\0') ++length;
    if (length >= SLOTLOG_NAME_CAPACITY) return 0;
    for (const char* c = forbidden; *c != '\0'; ++c) {
        if (strchr(text, *c) != nullptr) return 0;
    }
    return 1;
}

}  // namespace

uint32_t ModuleNameIsValid(const char* moduleName, uint32_t maximum) {
    return IsValid(moduleName, maximum, "<>:\"/\\|?*");
}

uint32_t LogPathIsValid(const char* path, uint32_t maximum) {
    return IsValid(path, maximum, "*?<>|[];=#");
}
