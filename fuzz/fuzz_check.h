// The fuzz targets' oracle failure: says what did not hold and aborts, which
// libFuzzer records as a crash together with its input.
#ifndef SLOTLOG_FUZZ_FUZZ_CHECK_H
#define SLOTLOG_FUZZ_FUZZ_CHECK_H

#include <stdio.h>
#include <stdlib.h>

inline void FuzzCheck(bool holds, const char* what) {
    if (holds) return;
    fprintf(stderr, "check failed: %s\n", what);
    abort();
}

#endif  // SLOTLOG_FUZZ_FUZZ_CHECK_H
