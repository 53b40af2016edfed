/* The demo's shared library, written in C. Its module name is its file's
   base name, so fnLOGInit finds it among the loaded modules and reads
   demo_worker.INI from beside it. */
#include <stddef.h>

#define MODULE_SHORTNAME "demo_worker"
#include "slotlog.h"

#include "demo_worker.h"

uint32_t demo_worker_start(void) { return SLOTLOG_INIT(NULL); }

uint32_t demo_worker_checksum(int job, const char* text) {
    uint32_t sum = 0;
    const char* c;
    SLOTLOG_ENTER();
    SLOTLOG_PARAMS("job=%d text=\"%s\"", job, text);
    for (c = text; *c != '\0'; ++c) sum = sum * 31u + (unsigned char)*c;
    SLOTLOG_VARIABLE("sum", "0x%08X", (unsigned)sum);
    if (sum % 7u == 0) SLOTLOG_NUMERROR(-7, "checksum divisible by seven; the job is retried");
    return sum;
}
