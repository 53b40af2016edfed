// Helper writer processes (log_writer_helper) on one log file, and the
// Timeout that such a load needs on this machine at the moment.
#ifndef SLOTLOG_TESTS_LOGFILE_WRITER_LOAD_H
#define SLOTLOG_TESTS_LOGFILE_WRITER_LOAD_H

#include <stdint.h>

#include <string>

#include "support/test_environment.h"

struct WriterLoad {
    int processes;
    int threads;  // of each process
    int lines;    // of each thread
    uint32_t maxLines;
};

struct LoadResult {
    long failed = 0;     // writes that returned an error
    long longestMs = 0;  // the longest WriteRecord call
    long busiestMs = 0;  // the longest that one process took for its lines
    int badExits = 0;    // processes that gave no report
};

// Runs the load on `log` (folder `folder` gets the writers' reports) with
// WrapAtMax on and this Timeout; waits for every writer.
LoadResult RunLoad(const TempFolder& folder, const std::string& log, const WriterLoad& load,
                   uint32_t timeoutMs);

// The Timeout for a load: the default 2000 ms, or more while this machine is
// slow. A short run of the same writers (a twentieth of the lines, with no
// Timeout to run out) shows how long one line takes here with all of them
// writing; a fair wait takes about that times the writers, and the Timeout
// gives four times that.
uint32_t LoadTimeoutMs(const TempFolder& folder, const WriterLoad& load);

#endif  // SLOTLOG_TESTS_LOGFILE_WRITER_LOAD_H
