/*
 * Turns the text of an INI value into a switch state or a number, keeping a missing value apart
 * from an invalid one.
 */
#include "init/parse_setting.h"

#include <string.h>

void ParseYesNo(const char* value, uint32_t* present, uint32_t* valid, uint32_t* state) {
    *present = strcmp(value, SLOTLOG_MISSING_VALUE) != 0 ? 1u : 0u;
    *valid = 0;
    if (strcmp(value, "yes") == 0) {
        *valid = 1;
        *state = 1;
    } else if (strcmp(value, "no") == 0) {
        *valid = 1;
        *state = 0;
    }
}

NumberValue ParseNumber(const char* value, uint32_t* number) {
    if (value[0] == '\0' || strcmp(value, SLOTLOG_MISSING_VALUE) == 0) return NUMBER_MISSING;
    if (strcmp(value, "nolimit") == 0) {
        *number = 0;
        return NUMBER_VALID;
    }
    uint32_t result = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return NUMBER_INVALID;
        uint32_t digit = static_cast<uint32_t>(*c - '0');
        // Tested before multiplying, which could wrap: for 4294967296, 429496729 is above
        // (4294967295 - 6) / 10 = 429496728, so the result stays at the limit.
        result = result > (0xFFFFFFFFu - digit) / 10u ? 0xFFFFFFFFu : result * 10u + digit;
    }
    *number = result;
    return NUMBER_VALID;
}
