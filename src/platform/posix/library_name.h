// How a shared library's file is named here: a stem, then ".so", then any
// version ("libz.so", "liblua5.4.so.0", "libssl.so.1.1").
#ifndef SLOTLOG_PLATFORM_POSIX_LIBRARY_NAME_H
#define SLOTLOG_PLATFORM_POSIX_LIBRARY_NAME_H

#include <stddef.h>

// Where the library suffix of a file name starts: the offset of its ".so"
// when the name ends in ".so" and nothing but "." and digits groups after it
// (".so", ".so.0", ".so.1.2.3"), behind a stem of at least one character;
// `length` when the name has no such suffix ("lua5.4", "x.so.1a", ".so").
size_t LibrarySuffixStart(const char* name, size_t length);

#endif  // SLOTLOG_PLATFORM_POSIX_LIBRARY_NAME_H
