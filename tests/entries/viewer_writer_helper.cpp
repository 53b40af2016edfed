// A writer process for the debugger output viewer tests:
//   viewer_writer_helper <ini> <module> <go> <threads> <comments> <tag> [<last>]
// waits for the file <go> to exist ("-": starts at once), starts <module>
// from <ini>, then <threads> threads each write <comments> one-line comments
// "<tag> <thread> <n>". With <last>, it then leaves the microseconds its
// threads spent in those calls, all added up, in the file <last>.written,
// waits for the file <last> and writes one more comment "<tag> last".
// Exit code: 0, or the first failure's result code (fnLOGInit's, else a
// comment's).
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "ring_check.h"
#include "slotlog.h"
#include "support/test_environment.h"

int main(int argc, char** argv) {
    if (argc != 7 && argc != 8) return 64;
    LibraryLoad(PlatformOwnInstance());
    const char* module = argv[2];
    if (strcmp(argv[3], "-") != 0) WaitForFile(argv[3]);
    const int threads = atoi(argv[4]);
    const int comments = atoi(argv[5]);
    const std::string tag = argv[6];
    uint32_t result = fnLOGInit(module, 260, __FILE__, 260, __LINE__, argv[1], 1024);
    // Every comment is tried, so that the file shows each one that was lost
    // (after a failed start the module is off and writes nothing).
    std::vector<uint32_t> results(static_cast<size_t>(threads), 0);
    std::atomic<uint64_t> spentUs{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int n = 0; n < comments; ++n) {
                std::string text = tag + " " + std::to_string(t) + " " + std::to_string(n);
                uint64_t start = PlatformMonotonicMicroseconds();
                uint32_t code =
                    fnLOGComment(module, 260, __FILE__, 260, __LINE__, text.c_str(), 1024);
                spentUs.fetch_add(PlatformMonotonicMicroseconds() - start);
                if (results[t] == 0) results[t] = code;
            }
        });
    }
    for (std::thread& thread : pool) thread.join();
    for (uint32_t code : results) {
        if (result == 0) result = code;
    }
    if (argc == 8) {
        const std::string last = argv[7];
        WriteWholeFile(last + ".written", std::to_string(spentUs.load()));
        WaitForFile(last);
        std::string text = tag + " last";
        uint32_t code = fnLOGComment(module, 260, __FILE__, 260, __LINE__, text.c_str(), 1024);
        if (result == 0) result = code;
    }
    LibraryUnload();
    return static_cast<int>(result);
}
