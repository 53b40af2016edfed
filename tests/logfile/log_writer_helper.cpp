// A second (third, ...) process for the log file tests. Commands:
//   write <log> <writer> <threads> <lines> <wrapAtMax> <maxLines> <timeout> [<report>]
//       <threads> threads each write <lines> first lines "w<writer>.<thread> <n>";
//       exit code: the number of failed writes (at most 100). <report> gets
//       "<failed writes> <longest call in ms> <ms from the first line to the last>".
//   ack <log> <writer> <threads> <maxLines> <acks>
//       as write, with the default Timeout, until killed (or for 2 minutes):
//       each line that WriteRecord took (result 0) is then appended to
//       <acks>.<thread> as "w<writer>.<thread> <n>" and a line end.
//   comments <log> <writer> <threads> <count> <maxLines> [<limit> <results>]
//       <threads> threads each write the comments CommentText(writer,
//       thread, 0 ... count - 1) through fnLOGComment, in a ring of
//       <maxLines> (0: appending). With <limit> (Linux only) the process may
//       not make files longer than <limit> bytes, and each comment's result
//       goes to <results>.<thread> as "<n> <result>" lines. Exit code: the
//       number of failed comments (at most 100).
//   hold <log> <ready> <release>
//       locks the header block through a handle of its own, creates <ready>,
//       and lets go once <release> exists (or after 60 s).
//   start <log> <go>
//       waits for <go> to exist, then opens the log as a starting module does
//       and writes one line; exit code: the first non-zero result.
//   hog <log> <holdMs> <ready> <stop>
//       through a handle of its own, takes the header lock as a writer does,
//       holds it for <holdMs>, lets go and takes it again at once, over and
//       over; creates <ready> once it first holds it, and ends once <stop>
//       exists (or after 2 minutes). Exit code 2 when a wait failed.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "frame/registry.h"
#include "logfile/header_lock.h"
#include "logfile/log_file.h"
#include "logfile/record_writer.h"
#include "platform/platform.h"
#include "comment_texts.h"
#include "slotlog.h"

namespace {

bool Exists(const char* path) {
    PlatformFile file;
    if (PlatformFileOpen(path, PLATFORM_OPEN_EXISTING, &file) != PLATFORM_OPENED) return false;
    PlatformFileClose(file);
    return true;
}

void WaitUntilExists(const char* path, uint32_t limitMs, uint32_t stepMs) {
    for (uint32_t waited = 0; !Exists(path) && waited < limitMs; waited += stepMs) {
        PlatformSleep(stepMs);
    }
}

void Touch(const char* path) {
    PlatformFile file;
    if (PlatformFileOpen(path, PLATFORM_CREATE_NEW, &file) == PLATFORM_OPENED) {
        PlatformFileClose(file);
    }
}

std::string RegisterWriter(const char* log, uint32_t wrapAtMax, uint32_t maxLines,
                           uint32_t timeout) {
    std::string name = "helper" + std::to_string(PlatformProcessId());
    const char* n = name.c_str();
    RegisterModule(n, 260);
    SetFile(n, log);
    SetEnable(n, 1);
    SetWrapAtMax(n, wrapAtMax);
    SetMaxLines(n, maxLines);
    SetTimeout(n, timeout);
    SetUseOutputDebug(n, 0);
    return name;
}

using Clock = std::chrono::steady_clock;

uint32_t WriteNumbered(const std::string& name, int writer, int thread, int number) {
    char text[64];
    snprintf(text, sizeof text, "w%d.%d %d", writer, thread, number);
    return WriteRecord(name.c_str(), 260, "helper.c", 260, 1, text, sizeof text, 1);
}

int Write(char** argv, const char* report) {
    const char* log = argv[0];
    int writer = atoi(argv[1]);
    int threads = atoi(argv[2]);
    int lines = atoi(argv[3]);
    std::string name = RegisterWriter(log, static_cast<uint32_t>(atoi(argv[4])),
                                      static_cast<uint32_t>(strtoul(argv[5], nullptr, 10)),
                                      static_cast<uint32_t>(strtoul(argv[6], nullptr, 10)));
    std::atomic<int> failures{0};
    std::atomic<long long> longestUs{0};
    std::vector<std::thread> pool;
    Clock::time_point begin = Clock::now();
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int i = 0; i < lines; ++i) {
                Clock::time_point start = Clock::now();
                if (WriteNumbered(name, writer, t, i) != 0) ++failures;
                long long us = std::chrono::duration_cast<std::chrono::microseconds>(
                                   Clock::now() - start).count();
                long long seen = longestUs.load();
                while (us > seen && !longestUs.compare_exchange_weak(seen, us)) {
                }
            }
        });
    }
    for (std::thread& thread : pool) thread.join();
    long long busyMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    if (report != nullptr) {
        FILE* out = fopen(report, "w");
        if (out != nullptr) {
            fprintf(out, "%d %lld %lld\n", failures.load(), (longestUs.load() + 999) / 1000,
                    busyMs);
            fclose(out);
        }
    }
    return failures > 100 ? 100 : failures.load();
}

// Writes past `bytes` fail part way, as on a full disk, with no signal.
void LimitFileSize(unsigned long long bytes) {
#ifndef _WIN32
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(RLIMIT_FSIZE, &limit);
#else
    (void)bytes;
#endif
}

int Comments(char** argv, int argc) {
    int writer = atoi(argv[1]);
    int threads = atoi(argv[2]);
    int count = atoi(argv[3]);
    std::string name =
        RegisterWriter(argv[0], 1, static_cast<uint32_t>(strtoul(argv[4], nullptr, 10)), 20000);
    std::string results = argc > 6 ? argv[6] : "";
    if (argc > 6) LimitFileSize(strtoull(argv[5], nullptr, 10));
    std::atomic<int> failures{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            FILE* out = results.empty() ? nullptr : fopen((results + "." + std::to_string(t)).c_str(), "w");
            for (int n = 0; n < count; ++n) {
                std::string text = CommentText(writer, t, n);
                uint32_t result =
                    fnLOGComment(name.c_str(), 260, "helper.c", 260, 1, text.c_str(), 1024);
                if (result != 0) ++failures;
                if (out != nullptr) fprintf(out, "%d %u\n", n, result);
            }
            if (out != nullptr) fclose(out);
        });
    }
    for (std::thread& thread : pool) thread.join();
    return failures > 100 ? 100 : failures.load();
}

int Acknowledge(char** argv) {
    int writer = atoi(argv[1]);
    int threads = atoi(argv[2]);
    std::string name =
        RegisterWriter(argv[0], 1, static_cast<uint32_t>(strtoul(argv[3], nullptr, 10)), 2000);
    std::string acks = argv[4];
    Clock::time_point end = Clock::now() + std::chrono::minutes(2);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            FILE* out = fopen((acks + "." + std::to_string(t)).c_str(), "w");
            if (out == nullptr) return;
            for (int i = 0; Clock::now() < end; ++i) {
                if (WriteNumbered(name, writer, t, i) != 0) continue;
                fprintf(out, "w%d.%d %d\n", writer, t, i);
                fflush(out);
            }
            fclose(out);
        });
    }
    for (std::thread& thread : pool) thread.join();
    return 0;
}

int Hold(char** argv) {
    PlatformFile file;
    if (PlatformFileOpen(argv[0], PLATFORM_OPEN_EXISTING, &file) != PLATFORM_OPENED) return 2;
    if (!PlatformFileLock(file, 0, 1000)) return 3;
    Touch(argv[1]);
    WaitUntilExists(argv[2], 60000, 10);
    PlatformFileUnlock(file, 0, 1000);
    PlatformFileClose(file);
    return 0;
}

int Start(char** argv) {
    std::string name = RegisterWriter(argv[0], 1, 0, 2000);
    WaitUntilExists(argv[1], 60000, 1);
    PlatformFile file;
    uint32_t code = OpenLogFile(name.c_str(), 260, &file);
    if (code != 0) return static_cast<int>(code);
    PlatformFileClose(file);
    const char text[] = "started";
    return static_cast<int>(WriteRecord(name.c_str(), 260, "helper.c", 260, 1, text, sizeof text, 1));
}

int Hog(char** argv) {
    PlatformFile file;
    if (PlatformFileOpen(argv[0], PLATFORM_OPEN_EXISTING, &file) != PLATFORM_OPENED) return 3;
    uint32_t holdMs = static_cast<uint32_t>(strtoul(argv[1], nullptr, 10));
    Clock::time_point end = Clock::now() + std::chrono::minutes(2);
    int result = 0;
    bool stop = false;
    for (bool first = true; !stop && Clock::now() < end; first = false) {
        if (!LockHeaderBlock(file, 60000)) {
            result = 2;
            break;
        }
        if (first) Touch(argv[2]);
        stop = Exists(argv[3]);
        PlatformSleep(holdMs);
        PlatformFileUnlock(file, 0, 1000);
    }
    PlatformFileClose(file);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    LibraryLoad(PlatformOwnInstance());
    int result = 64;
    if ((argc == 9 || argc == 10) && strcmp(argv[1], "write") == 0) {
        result = Write(argv + 2, argc == 10 ? argv[9] : nullptr);
    }
    if (argc == 7 && strcmp(argv[1], "ack") == 0) result = Acknowledge(argv + 2);
    if ((argc == 7 || argc == 9) && strcmp(argv[1], "comments") == 0) {
        result = Comments(argv + 2, argc - 2);
    }
    if (argc == 5 && strcmp(argv[1], "hold") == 0) result = Hold(argv + 2);
    if (argc == 4 && strcmp(argv[1], "start") == 0) result = Start(argv + 2);
    if (argc == 6 && strcmp(argv[1], "hog") == 0) result = Hog(argv + 2);
    LibraryUnload();
    return result;
}
