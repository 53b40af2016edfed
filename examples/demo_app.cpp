// The demo's executable: starts its own module and the worker library's,
// then logs from several threads into the log file both INI files name.
#include <stdio.h>

#include <string>
#include <thread>
#include <vector>

// The module name is the executable's file name as the process loaded it
// (Windows looks a name without an extension up as a DLL).
#if defined(_WIN32)
#define MODULE_SHORTNAME "slotlog_demo.exe"
#else
#define MODULE_SHORTNAME "slotlog_demo"
#endif
#include "slotlog.h"

#include "demo_worker.h"

namespace {

const int kThreads = 4;
const int kJobsPerThread = 5;

void RunJobs(int thread) {
    SLOTLOG_ENTER();
    SLOTLOG_PARAMS("thread=%d", thread);
    for (int job = thread * 100; job < thread * 100 + kJobsPerThread; ++job) {
        SLOTLOG_VARIABLE("job", "%d", job);
        std::string text = "payload of job " + std::to_string(job);
        uint32_t sum = demo_worker_checksum(job, text.c_str());
        if (sum % 2 == 0) SLOTLOG_COMMENT("even checksum");
    }
}

}  // namespace

int main() {
    uint32_t result = SLOTLOG_INIT(NULL);
    if (result != 0) {
        fprintf(stderr, "fnLOGInit for %s failed with %u\n", MODULE_SHORTNAME, result);
        return 1;
    }
    result = demo_worker_start();
    if (result != 0) {
        fprintf(stderr, "fnLOGInit for demo_worker failed with %u\n", result);
        return 1;
    }
    SLOTLOG_ENTER();
    SLOTLOG_COMMENT("Starting the workers. This comment is long on purpose: a text that does "
                    "not fit the 106 characters of a comment line goes on over as many lines "
                    "as it needs, each under the one before.");

    std::vector<std::thread> threads;
    for (int thread = 1; thread <= kThreads; ++thread) threads.emplace_back(RunJobs, thread);
    for (std::thread& thread : threads) thread.join();

    SLOTLOG_ERROR("DONE", "not an error: error lines show their code in a column of five");
    SLOTLOG_COMMENT("all workers finished");
    printf("%s\n", fnLOGGetPath(MODULE_SHORTNAME));
    return 0;
}
