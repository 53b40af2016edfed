// A logging process for the tests of what reads and ships log files: it
// starts a module through the library's own interface and writes what its
// commands say.
//
//   ship_writer INI MODULE COMMAND...
//     comment SOURCE LINE TEXT      fnLOGComment
//     error SOURCE LINE CODE TEXT   fnLOGErr
//     burst THREADS COUNT TAG       each thread t writes COUNT entries whose
//                                   text starts "TAG.t n " (n from 0): most
//                                   of one line, every 5th over several
//                                   lines, every 7th an error
//     pace MS                       later bursts sleep MS after each entry
//     pause MS | touch PATH | wait PATH (at most 60 s)
//
// Prints "ids PID TID" (8 upper-case hexadecimal digits each, as the file
// shows them) for the main thread first. Exit code: 0, the first failing
// result code, or 64 for a bad command.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "slotlog.h"

namespace {

const char* g_module = "";
uint32_t g_paceMs = 0;

bool Exists(const char* path) {
    PlatformFile file;
    if (PlatformFileOpen(path, PLATFORM_OPEN_EXISTING, &file) != PLATFORM_OPENED) return false;
    PlatformFileClose(file);
    return true;
}

uint32_t Comment(const char* source, uint32_t line, const std::string& text) {
    return fnLOGComment(g_module, 260, source, 260, line, text.c_str(), 1024);
}

// Texts with the characters that syslog and JSON must escape, and with more
// than one line's worth of words.
uint32_t Burst(const std::string& tag, int thread, int count) {
    for (int n = 0; n < count; ++n) {
        std::string text = tag + "." + std::to_string(thread) + " " + std::to_string(n) + " ";
        uint32_t result;
        if (n % 7 == 3) {
            result = fnLOGErr(g_module, 260, "burst.c", 260, 30, "E42", 16,
                              (text + "failed: \"quoted\" [bracketed] back\\slash").c_str(),
                              1024);
        } else if (n % 5 == 1) {
            for (int word = 0; word < 30; ++word) text += "word" + std::to_string(word) + " ";
            result = Comment("burst.c", 20, text + "end");
        } else {
            result = Comment("burst.c", 10, text + "step");
        }
        if (result != 0) return result;
        if (g_paceMs > 0) PlatformSleep(g_paceMs);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 64;
    LibraryLoad(PlatformOwnInstance());
    g_module = argv[2];
    printf("ids %08X %08X\n", PlatformProcessId(), PlatformThreadId());
    fflush(stdout);
    uint32_t result = fnLOGInit(g_module, 260, __FILE__, 260, __LINE__, argv[1], 1024);
    for (int i = 3; i < argc && result == 0;) {
        std::string command = argv[i];
        int left = argc - i - 1;
        if (command == "comment" && left >= 3) {
            result = Comment(argv[i + 1], static_cast<uint32_t>(strtoul(argv[i + 2], nullptr, 10)),
                             argv[i + 3]);
            i += 4;
        } else if (command == "error" && left >= 4) {
            result = fnLOGErr(g_module, 260, argv[i + 1], 260,
                              static_cast<uint32_t>(strtoul(argv[i + 2], nullptr, 10)), argv[i + 3],
                              260, argv[i + 4], 1024);
            i += 5;
        } else if (command == "burst" && left >= 3) {
            int threads = atoi(argv[i + 1]);
            int count = atoi(argv[i + 2]);
            std::string tag = argv[i + 3];
            std::vector<uint32_t> results(static_cast<size_t>(threads), 0);
            std::vector<std::thread> pool;
            for (int t = 0; t < threads; ++t) {
                pool.emplace_back([&, t] { results[static_cast<size_t>(t)] = Burst(tag, t, count); });
            }
            for (std::thread& thread : pool) thread.join();
            for (uint32_t code : results) {
                if (result == 0) result = code;
            }
            i += 4;
        } else if (command == "pace" && left >= 1) {
            g_paceMs = static_cast<uint32_t>(strtoul(argv[i + 1], nullptr, 10));
            i += 2;
        } else if (command == "pause" && left >= 1) {
            PlatformSleep(static_cast<uint32_t>(strtoul(argv[i + 1], nullptr, 10)));
            i += 2;
        } else if (command == "touch" && left >= 1) {
            PlatformFile file;
            if (PlatformFileOpen(argv[i + 1], PLATFORM_CREATE_NEW, &file) == PLATFORM_OPENED) {
                PlatformFileClose(file);
            }
            i += 2;
        } else if (command == "wait" && left >= 1) {
            for (int waited = 0; !Exists(argv[i + 1]) && waited < 60000; waited += 10) {
                PlatformSleep(10);
            }
            i += 2;
        } else {
            fprintf(stderr, "ship_writer: bad command %s\n", argv[i]);
            result = 64;
        }
    }
    LibraryUnload();
    return static_cast<int>(result);
}
