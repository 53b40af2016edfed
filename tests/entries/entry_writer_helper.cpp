// A second process for the end-to-end test:
//   entry_writer_helper <ini> <module> <writers> <entries> <ready> <go>
// starts <module> from <ini>, creates <ready>, waits for <go> to exist, and
// then one thread per character of <writers> writes <entries> token entries.
// Exit code: 0, or the first failure's result code (fnLOGInit's or an
// entry's).
#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "ring_check.h"
#include "slotlog.h"
#include "support/test_environment.h"

int main(int argc, char** argv) {
    if (argc != 7) return 64;
    LibraryLoad(PlatformOwnInstance());
    const std::string module = argv[2];
    const std::string writers = argv[3];
    const int entries = atoi(argv[4]);
    uint32_t result = fnLOGInit(module.c_str(), 260, __FILE__, 260, __LINE__, argv[1], 1024);
    std::vector<uint32_t> results(writers.size(), 0);
    WriteWholeFile(argv[5], "");
    // The settings reports of all processes then stand before their entries.
    WaitForFile(argv[6]);
    if (result == 0) {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < writers.size(); ++i) {
            threads.emplace_back(
                [&, i] { results[i] = WriteTokenEntries(module, writers[i], entries); });
        }
        for (std::thread& thread : threads) thread.join();
    }
    for (uint32_t entry : results) {
        if (result == 0) result = entry;
    }
    LibraryUnload();
    return static_cast<int>(result);
}
