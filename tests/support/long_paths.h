// Files at paths of any length for the tests, made through the platform
// layer, which takes paths longer than Windows's ANSI calls do.
#ifndef SLOTLOG_TESTS_LONG_PATHS_H
#define SLOTLOG_TESTS_LONG_PATHS_H

#include <stddef.h>

#include <string>

// A path of exactly `length` characters below `folder` whose file name ends
// with `ending`: folders of 100 characters on the way are made (through the
// platform layer, which takes paths of any length), the file name is padded
// to the length. `folder`, a separator and `ending` must leave room for one
// more character.
std::string PathOfLength(const std::string& folder, size_t length, const std::string& ending);

// Writes a whole file at a path of any length, through the platform layer.
bool WriteFileAnyLength(const std::string& path, const std::string& content);

#endif  // SLOTLOG_TESTS_LONG_PATHS_H
