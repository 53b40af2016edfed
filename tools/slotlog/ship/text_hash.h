// A hash of bytes that stays the same across runs, builds and machines
// (64-bit FNV-1a): for what is written down and compared later, the state
// file's check line and the shipped messages' ids.
#ifndef SLOTLOG_TOOLS_TEXT_HASH_H
#define SLOTLOG_TOOLS_TEXT_HASH_H

#include <stddef.h>
#include <stdint.h>

#include <string>

uint64_t TextHash(const char* data, size_t length);

// 16 lowercase hexadecimal digits.
std::string HashText(uint64_t hash);

#endif  // SLOTLOG_TOOLS_TEXT_HASH_H
