#include "frame/validation.h"

#include "frame/registry.h"

namespace {

// The characters that end a check: the terminator and the forbidden ones.
struct StopTable {
    bool stops[256];
};

constexpr StopTable MakeStops(const char* forbidden) {
    StopTable table{};
    table.stops[0] = true;
    for (; *forbidden != '\0'; ++forbidden) table.stops[static_cast<unsigned char>(*forbidden)] = true;
    return table;
}

constexpr StopTable kNameStops = MakeStops("<>:\"/\\|?*");
constexpr StopTable kPathStops = MakeStops("*?<>|[];=#");

// One pass, one table look per character. The length counts at most
// `maximum` characters, but the search for a forbidden character runs over
// the whole terminated string: with a maximum of 260 or more a text without
// a terminator among its first 260 characters is too long whatever follows,
// with a smaller maximum only a forbidden character makes it invalid.
uint32_t IsValid(const char* text, uint32_t maximum, const StopTable& table) {
    if (text == nullptr) return 0;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
    if (maximum >= SLOTLOG_NAME_CAPACITY) {
        for (uint32_t i = 0; i < SLOTLOG_NAME_CAPACITY; ++i) {
            if (table.stops[at[i]]) return at[i] == '\0' ? 1u : 0u;
        }
        return 0;
    }
    while (!table.stops[*at]) ++at;
    return *at == '\0' ? 1u : 0u;
}

}  // namespace

uint32_t ModuleNameIsValid(const char* moduleName, uint32_t maximum) {
    return IsValid(moduleName, maximum, kNameStops);
}

uint32_t LogPathIsValid(const char* path, uint32_t maximum) {
    return IsValid(path, maximum, kPathStops);
}
