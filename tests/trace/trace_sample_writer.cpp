// Writes a sample log for the trace and report tests, and says what it wrote:
//   trace_sample_writer <ini> <module> <threads> <entries> <expected>
// starts <module> from <ini>; then <threads> threads each write <entries>
// entries of every kind (long comments over several lines, errors among
// them) and the main thread writes a last comment, which holds markup and
// an escape sequence. <expected> gets one JSON
// object per entry, each thread's in the order of writing:
//   {"pid":"…","tid":"…","seq":N,"kind":"…","name":"…","message":"…"}
// with pid and tid as the log shows them; "name" is left out for comments,
// whose name is their first words. Exit code 0, or the first failure's
// result code.
#include <stdio.h>
#include <stdlib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "slotlog.h"
#include "support/test_environment.h"

namespace {

struct Expected {
    std::mutex lock;
    std::string lines;

    // The texts need no escapes but the one control character the last
    // comment holds, which comes escaped.
    void Add(uint32_t seq, const char* kind, const std::string& name, const std::string& message) {
        char ids[64];
        snprintf(ids, sizeof ids, "{\"pid\":\"%08X\",\"tid\":\"%08X\",\"seq\":%u,", PlatformProcessId(),
                 PlatformThreadId(), seq);
        std::string line = ids + std::string("\"kind\":\"") + kind + "\",";
        if (!name.empty()) line += "\"name\":\"" + name + "\",";
        line += "\"message\":\"" + message + "\"}\n";
        std::lock_guard<std::mutex> hold(lock);
        lines += line;
    }
};

// One thread's entries: a function, its parameters, a variable, a comment
// (every fourth one long) and, every fifth entry, an error.
uint32_t WriteEntries(const std::string& module, int thread, int entries, Expected* expected) {
    const char* m = module.c_str();
    const std::string function = "Work" + std::to_string(thread);
    for (int i = 0; i < entries; ++i) {
        uint32_t result = 0;
        const uint32_t seq = static_cast<uint32_t>(i);
        char value[128];
        switch (i % 5) {
            case 0:
                result = fnLOGFunction(m, 260, "sample.cpp", 260, 10, function.c_str(), 260);
                expected->Add(seq, "function", function, function);
                break;
            case 1:
                snprintf(value, sizeof value, "thread=%d entry=%d", thread, i);
                result = fnLOGFunctionParam(m, 260, "sample.cpp", 260, 11, function.c_str(), 260, "%s", value);
                expected->Add(seq, "params", function, value);
                break;
            case 2:
                snprintf(value, sizeof value, "%d", i * 7);
                result = fnLOGVariable(m, 260, "sample.cpp", 260, 12, "count", 260, "%s", value);
                expected->Add(seq, "variable", "count", value);
                break;
            case 3: {
                std::string text = module + " thread " + std::to_string(thread) + " entry " + std::to_string(i);
                if (i % 4 == 3) {
                    for (int word = 0; word < 30; ++word) text += " word" + std::to_string(word);
                }
                result = fnLOGComment(m, 260, "sample.cpp", 260, 13, text.c_str(), 1024);
                expected->Add(seq, "comment", "", text);
                break;
            }
            default: {
                std::string text = "entry " + std::to_string(i) + " of thread " + std::to_string(thread) + " failed";
                result = fnLOGNumErr(m, 260, "sample.cpp", 260, 14, -i, text.c_str(), 260);
                expected->Add(seq, "error", std::to_string(-i).substr(0, 5), text);
                break;
            }
        }
        if (result != 0) return result;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) return 64;
    LibraryLoad(PlatformOwnInstance());
    const std::string module = argv[2];
    const int threads = atoi(argv[3]);
    const int entries = atoi(argv[4]);
    Expected expected;
    uint32_t result = fnLOGInit(module.c_str(), 260, "sample.cpp", 260, 1, argv[1], 1024);
    if (result == 0) expected.Add(0, "session", "log session", "");
    std::vector<uint32_t> results(static_cast<size_t>(threads), 0);
    if (result == 0) {
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t) {
            running.emplace_back([&, t] { results[t] = WriteEntries(module, t + 1, entries, &expected); });
        }
        for (std::thread& thread : running) thread.join();
        for (uint32_t entry : results) {
            if (result == 0) result = entry;
        }
    }
    if (result == 0) {
        // A logged text that looks like markup and a terminal control.
        const std::string last = module + " done </script><b>bold</b> & \x1b[2J";
        result = fnLOGComment(module.c_str(), 260, "sample.cpp", 260, 20, last.c_str(), 260);
        expected.Add(1, "comment", "", module + " done </script><b>bold</b> & \\u001b[2J");
    }
    WriteWholeFile(argv[5], expected.lines);
    LibraryUnload();
    return static_cast<int>(result);
}
