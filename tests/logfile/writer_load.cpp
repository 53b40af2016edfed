/*
 * Puts several helper processes on one log at the same time and folds the report each leaves into
 * a single result. All of them are started before the first wait, so that they compete for the
 * log, and reports are read only once the waits are over. The timeout estimate sends a shortened
 * load through the same run and scales the time of its slowest process.
 */
#include "writer_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <vector>

#include "support/process.h"

LoadResult RunLoad(const TempFolder& folder, const std::string& log, const WriterLoad& load,
                   uint32_t timeoutMs) {
    LoadResult result;
    std::vector<ChildProcess> children(load.processes);
    for (int i = 0; i < load.processes; ++i) {
        EXPECT_TRUE(children[i].Start(
            HelperProgramPath("log_writer_helper"),
            {"write", log, std::to_string(i), std::to_string(load.threads),
             std::to_string(load.lines), "1", std::to_string(load.maxLines),
             std::to_string(timeoutMs), folder.File("report." + std::to_string(i))}));
    }
    for (ChildProcess& child : children) child.Wait();
    for (int i = 0; i < load.processes; ++i) {
        std::ifstream report(folder.File("report." + std::to_string(i)));
        // A missing or empty report leaves the -1 in place. That process then counts as failed
        // with its whole share: 4 threads of 50 lines add 200.
        long failed = -1, longest = 0, busy = 0;
        report >> failed >> longest >> busy;
        if (failed < 0) {
            ++result.badExits;
            failed = static_cast<long>(load.threads) * load.lines;
        }
        result.failed += failed;
        result.longestMs = std::max(result.longestMs, longest);
        result.busiestMs = std::max(result.busiestMs, busy);
    }
    return result;
}

uint32_t LoadTimeoutMs(const TempFolder& folder, const WriterLoad& load) {
    WriterLoad probe = load;
    probe.lines = std::max(10, load.lines / 20);
    LoadResult run = RunLoad(folder, folder.File("probe.log"), probe, 600000);
    const long writers = static_cast<long>(load.processes) * load.threads;
    // All writers' lines pass through the one log in that time, so it is divided by their total.
    // With 20 writers of 20 lines and 20000 ms, a line takes 50 ms and the timeout becomes 4 * 20
    // * 50 = 4000 ms.
    const double lineMs = static_cast<double>(run.busiestMs) / (writers * probe.lines);
    const uint32_t timeout = std::max<uint32_t>(2000, static_cast<uint32_t>(4 * writers * lineMs));
    std::cout << "a line takes " << lineMs << " ms with " << writers
              << " writers: Timeout " << timeout << " ms\n";
    return timeout;
}
