#include "platform/posix/library_name.h"

#include <string.h>

size_t LibrarySuffixStart(const char* name, size_t length) {
    // Peel version groups (".digits") off the end, then look for ".so".
    size_t end = length;
    for (;;) {
        size_t digits = end;
        while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
        if (digits == end || digits == 0 || name[digits - 1] != '.') break;
        end = digits - 1;
    }
    if (end > 3 && memcmp(name + end - 3, ".so", 3) == 0) return end - 3;
    return length;
}
