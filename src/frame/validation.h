// Guards for the two strings the library builds outside names from.
#ifndef SLOTLOG_FRAME_VALIDATION_H
#define SLOTLOG_FRAME_VALIDATION_H

#include <stdint.h>

// 1 when the name (at most 259 characters within `maximum`) holds none of
// < > : " / \ | ? *, else 0. Null is invalid.
uint32_t ModuleNameIsValid(const char* moduleName, uint32_t maximum);

// 1 when the path (at most 259 characters within `maximum`) holds none of
// * ? < > | [ ] ; = #, else 0. Null is invalid.
uint32_t LogPathIsValid(const char* path, uint32_t maximum);

#endif  // SLOTLOG_FRAME_VALIDATION_H
