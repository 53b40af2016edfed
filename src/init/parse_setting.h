// How the values of a module's INI keys are read.
#ifndef SLOTLOG_INIT_PARSE_SETTING_H
#define SLOTLOG_INIT_PARSE_SETTING_H

#include <stdint.h>

// The profile reader's answer for a key that is not there; a value of this
// text counts as missing too.
#define SLOTLOG_MISSING_VALUE "$$$DUMMY$$$"

// A switch: "yes" (1) and "no" (0), compared exactly. `present` is 0 for a
// missing key; `valid` is 1 only for "yes" and "no"; `state` is changed only
// for a valid value.
void ParseYesNo(const char* value, uint32_t* present, uint32_t* valid, uint32_t* state);

enum NumberValue { NUMBER_MISSING, NUMBER_VALID, NUMBER_INVALID };

// A number: "nolimit" (0) or decimal digits only, beyond 4294967295 held at
// 4294967295. A missing or empty value is NUMBER_MISSING; `number` is set
// only for NUMBER_VALID.
NumberValue ParseNumber(const char* value, uint32_t* number);

#endif  // SLOTLOG_INIT_PARSE_SETTING_H
