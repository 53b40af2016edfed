// Reading speed of the slotlog command beside cat and grep on the same
// 1,000,000-line wrapped ring, in one run, and what a reader costs writers:
// eight writer processes at full speed alone, beside `slotlog tail -f`, and
// beside the command's reader reading the whole ring again and again, with
// the times it held the shared lock.
//
//   reader_bench [--lines N] [--writer-lines N] [--repeat N]
//   reader_bench ring <file> [lines]   (only writes the ring, to read it by hand)
//   reader_bench writer <log> <ring> <go> <id> <lines>   (internal)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "logfile/log_format.h"
#include "logfile/record_writer.h"
#include "platform/platform.h"
#include "reader/log_snapshot.h"
#include "support/process.h"
#include "support/test_environment.h"

namespace {

const int kWriters = 8;
// The chunk size the command reads with.
const uint32_t kChunkBytes = (1u << 20) / SLOTLOG_SLOT_SIZE * SLOTLOG_SLOT_SIZE;
const uint32_t kWriterRing = 100000;

uint32_t g_lines = 1000000;
int g_writerLines = 4000;
int g_repeat = 7;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A ring of `lines` slots as writers leave one: entries of one and of three
// lines, built by the library's own line builders, the separator at the
// marker's slot about four tenths in.
std::string MakeRing(const std::string& path, uint32_t lines) {
    uint32_t marker = lines / 10 * 4 + 1;
    char header[SLOTLOG_HEADER_CAPACITY];
    BuildLogHeader(marker, header);
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(header, 1, SLOTLOG_HEADER_SIZE, file);
    std::string chunk;
    char line[SLOTLOG_LINE_CAPACITY];
    uint32_t entry = 0;
    for (uint32_t slot = 1; slot <= lines;) {
        char text[128];
        if (slot == marker) {
            BuildSeparatorLine(line);
            chunk.append(line, SLOTLOG_SLOT_SIZE);
            ++slot;
            continue;
        }
        ++entry;
        if (entry % 5 == 0 && slot + 2 <= lines && (slot + 2 < marker || slot > marker)) {
            snprintf(text, sizeof text, "        request %u: a comment long enough for three "
                     "lines of the text column, as the entry operations split them", entry);
            BuildFirstLine("bench_module", 260, "reader_bench.cpp", 260, entry % 1000, text, 1024,
                           line);
            chunk.append(line, SLOTLOG_SLOT_SIZE);
            BuildContinuationLine("        goes on over the second line", 1024, line);
            chunk.append(line, SLOTLOG_SLOT_SIZE);
            BuildContinuationLine("        and ends on the third", 1024, line);
            chunk.append(line, SLOTLOG_SLOT_SIZE);
            slot += 3;
        } else {
            snprintf(text, sizeof text, "                   served request %u in %u ms", entry,
                     entry % 97);
            BuildFirstLine("bench_module", 260, "reader_bench.cpp", 260, entry % 1000, text, 1024,
                           line);
            chunk.append(line, SLOTLOG_SLOT_SIZE);
            ++slot;
        }
        if (chunk.size() >= (1u << 20)) {
            fwrite(chunk.data(), 1, chunk.size(), file);
            chunk.clear();
        }
    }
    fwrite(chunk.data(), 1, chunk.size(), file);
    fclose(file);
    return path;
}

double ChildrenCpuSeconds() {
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Timing {
    double wall = 1e9;  // seconds, the quickest run
    double cpu = 1e9;   // processor seconds (user and system), the least
};

// One run of a program, its output thrown away into `output` (GNU grep
// notices /dev/null and stops at the first match, so it writes to a file);
// the quickest so far kept in `best`.
bool RunOnce(const std::string& program, const std::vector<std::string>& arguments,
             const std::string& output, Timing* best) {
    ChildProcess child;
    double cpuBefore = ChildrenCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    if (!child.Start(program, arguments, ChildOptions{output, "/dev/null", ""})) return false;
    int code = child.Wait();
    double seconds = SecondsSince(start);
    if (code != 0 && code != 1) return false;  // grep -c exits 1 for no match
    best->wall = std::min(best->wall, seconds);
    best->cpu = std::min(best->cpu, ChildrenCpuSeconds() - cpuBefore);
    return true;
}

void ReadingSpeed(const std::string& folder) {
    std::string ring = MakeRing(folder + "/ring.log", g_lines);
    const struct {
        const char* name;
        std::string program;
        std::vector<std::string> arguments;
        double goal;  // times cat at most
        std::string output;
    } runs[] = {
        {"cat FILE", "/bin/cat", {ring}, 0, "/dev/null"},
        {"grep -c", "/bin/grep", {"-c", "served", ring}, 0, folder + "/grep.out"},
        {"slotlog cat", SLOTLOG_COMMAND, {"cat", ring}, 3, "/dev/null"},
        {"slotlog check", SLOTLOG_COMMAND, {"check", ring}, 3, "/dev/null"},
        {"slotlog cat --json", SLOTLOG_COMMAND, {"cat", "--json", ring}, 6, "/dev/null"},
        {"slotlog cat --entries", SLOTLOG_COMMAND, {"cat", "--entries", ring}, 0, "/dev/null"},
        {"slotlog stats", SLOTLOG_COMMAND, {"stats", ring}, 0, "/dev/null"},
        {"slotlog tail -n 10", SLOTLOG_COMMAND, {"tail", "-n", "10", ring}, 0, "/dev/null"},
    };
    const size_t kRuns = sizeof runs / sizeof runs[0];
    // Round after round of all of them, so that a busy moment of the
    // machine meets them all alike.
    Timing best[kRuns];
    Timing warm;
    RunOnce(runs[0].program, runs[0].arguments, runs[0].output, &warm);  // into the page cache
    for (int round = 0; round < g_repeat; ++round) {
        for (size_t i = 0; i < kRuns; ++i) {
            if (!RunOnce(runs[i].program, runs[i].arguments, runs[i].output, &best[i])) {
                printf("%s failed\n", runs[i].name);
                return;
            }
        }
    }
    printf("Reading a wrapped ring of %u lines (%.0f MB), the quickest of %d rounds, output to "
           "/dev/null; wall time, and processor time:\n",
           g_lines, (SLOTLOG_HEADER_SIZE + 200.0 * g_lines) / 1e6, g_repeat);
    const Timing& cat = best[0];
    for (size_t i = 0; i < kRuns; ++i) {
        double ratio = best[i].wall / cat.wall;
        printf("  %-22s %8.3f s %6.2f x cat   %8.3f s %6.2f x", runs[i].name, best[i].wall, ratio,
               best[i].cpu, best[i].cpu / cat.cpu);
        if (runs[i].goal > 0) {
            printf("   (goal: within %.0f x: %s)", runs[i].goal, ratio <= runs[i].goal ? "met" : "missed");
        }
        printf("\n");
    }
}

struct WriterRun {
    double seconds = 0;
    long failed = 0;  // lines the writers could not write (lock timeouts)
};

// The writers, started together once the go file exists, into a ring that
// is already full, so that every line moves it.
WriterRun RunWriters(const std::string& folder, const std::string& log, int round) {
    std::string go = folder + "/go-" + std::to_string(round);
    remove(go.c_str());
    std::vector<ChildProcess> writers(kWriters);
    std::string self = HelperProgramPath("reader_bench");
    for (int w = 0; w < kWriters; ++w) {
        writers[w].Start(self, {"writer", log, std::to_string(kWriterRing), go, std::to_string(w),
                                std::to_string(g_writerLines)});
    }
    PlatformSleep(300);  // all of them at the start line
    auto start = std::chrono::steady_clock::now();
    WriteWholeFile(go, "");
    WriterRun run;
    for (ChildProcess& writer : writers) {
        int code = writer.Wait();
        run.failed += code < 0 ? g_writerLines : code;
    }
    run.seconds = SecondsSince(start);
    return run;
}

// What a follower printed: lines per writer, twice-printed lines, notices.
struct Followed {
    long lines = 0;
    long duplicates = 0;
    long outOfOrder = 0;
    long lostNotices = 0;
    std::string lostText;
};

Followed CountFollowed(const std::string& output) {
    Followed followed;
    std::map<int, int> last;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("-- ", 0) == 0) {
            if (line.find("lost to the ring") != std::string::npos) {
                ++followed.lostNotices;
                followed.lostText = line;
            }
            continue;
        }
        int writer = -1, number = -1;
        if (line.size() <= SLOTLOG_PREFIX_WIDTH ||
            sscanf(line.c_str() + SLOTLOG_PREFIX_WIDTH, "b%d %d", &writer, &number) != 2) {
            continue;
        }
        ++followed.lines;
        auto found = last.find(writer);
        if (found != last.end() && number == found->second) ++followed.duplicates;
        if (found != last.end() && number < found->second) ++followed.outOfOrder;
        last[writer] = number;
    }
    return followed;
}

void WritersBesideReaders(const std::string& folder) {
    std::string log = MakeRing(folder + "/writers.log", kWriterRing);
    long written = static_cast<long>(kWriters) * g_writerLines;
    printf("\n%d writer processes, %d lines each as fast as they can, into a full ring of %u "
           "lines (Timeout 2000 ms):\n",
           kWriters, g_writerLines, kWriterRing);
    double alone = 0, followedSeconds = 0, loopedSeconds = 0;
    long aloneFailed = 0, followedFailed = 0, loopedFailed = 0, loops = 0, overwritten = 0;
    LogLockStats locks = {};
    Followed followed;
    for (int round = 0; round < 2; ++round) {
        WriterRun run = RunWriters(folder, log, round * 3);
        alone += run.seconds;
        aloneFailed += run.failed;

        std::string out = folder + "/followed-" + std::to_string(round) + ".txt";
        ChildProcess follower;
        follower.Start(SLOTLOG_COMMAND, {"tail", "-f", "-n", "0", log}, ChildOptions{out, "", ""});
        PlatformSleep(500);
        run = RunWriters(folder, log, round * 3 + 1);
        followedSeconds += run.seconds;
        followedFailed += run.failed;
        // Until the follower has printed what it will print.
        for (size_t size = 0, before = 1; size != before;) {
            PlatformSleep(1000);
            before = size;
            size = ReadWholeFile(out).size();
        }
        follower.Kill();
        Followed counted = CountFollowed(ReadWholeFile(out));
        followed.lines += counted.lines;
        followed.duplicates += counted.duplicates;
        followed.outOfOrder += counted.outOfOrder;
        followed.lostNotices += counted.lostNotices;
        if (!counted.lostText.empty()) followed.lostText = counted.lostText;

        // The reader the command uses, snapshot after snapshot of the whole
        // ring, its shared lock's hold times counted.
        std::atomic<bool> done{false};
        std::thread reader([&] {
            std::vector<char> chunk(kChunkBytes);
            while (!done.load()) {
                LogSnapshot snapshot;
                if (LogSnapshotOpen(&snapshot, log.c_str(), chunk.data(), kChunkBytes) != LOG_READ_OK) {
                    continue;
                }
                LogSlotView view;
                while (LogSnapshotNext(&snapshot, &view)) {
                }
                LogSnapshotClose(&snapshot);
                locks.holds += snapshot.lockStats.holds;
                locks.totalMicroseconds += snapshot.lockStats.totalMicroseconds;
                locks.longestMicroseconds =
                    std::max(locks.longestMicroseconds, snapshot.lockStats.longestMicroseconds);
                overwritten += snapshot.overwritten;
                ++loops;
            }
        });
        run = RunWriters(folder, log, round * 3 + 2);
        done = true;
        reader.join();
        loopedSeconds += run.seconds;
        loopedFailed += run.failed;
    }
    double aloneRate = 2.0 * written / alone;
    double followedRate = 2.0 * written / followedSeconds;
    double loopedRate = 2.0 * written / loopedSeconds;
    printf("  writers alone                %9.0f lines/s, %ld lines lost\n", aloneRate, aloneFailed);
    printf("  beside slotlog tail -f       %9.0f lines/s (%.3f x alone), %ld lines lost\n",
           followedRate, followedRate / aloneRate, followedFailed);
    printf("    the follower printed %ld of %ld lines, %ld twice, %ld out of order; %ld notices of "
           "lines lost to the ring%s%s\n",
           followed.lines, 2 * written, followed.duplicates, followed.outOfOrder,
           followed.lostNotices, followed.lostText.empty() ? "" : ", the last: ",
           followed.lostText.c_str());
    printf("  beside a reader in a loop    %9.0f lines/s (%.3f x alone), %ld lines lost\n",
           loopedRate, loopedRate / aloneRate, loopedFailed);
    printf("    %ld whole reads of the ring (%ld slots skipped as overwritten meanwhile); the shared "
           "lock held %u times, %.1f us on average, %llu us at the longest\n",
           loops, overwritten, locks.holds,
           locks.holds > 0 ? static_cast<double>(locks.totalMicroseconds) / locks.holds : 0.0,
           static_cast<unsigned long long>(locks.longestMicroseconds));
}

int Writer(char** argv) {
    std::string log = argv[0];
    uint32_t ring = static_cast<uint32_t>(strtoul(argv[1], nullptr, 10));
    const char* go = argv[2];
    int id = atoi(argv[3]);
    int lines = atoi(argv[4]);
    std::string name = RegisterWriter(log, ring);
    while (!FileExists(go)) PlatformSleep(1);
    int failed = 0;
    for (int i = 0; i < lines; ++i) {
        char text[64];
        snprintf(text, sizeof text, "b%d %d", id, i);
        if (WriteRecord(name.c_str(), 260, "reader_bench.cpp", 260, 1, text, sizeof text, 1) != 0) {
            ++failed;
        }
    }
    return failed > 100 ? 100 : failed;
}

}  // namespace

int main(int argc, char** argv) {
    LibraryLoad(PlatformOwnInstance());
    if (argc == 7 && strcmp(argv[1], "writer") == 0) {
        int code = Writer(argv + 2);
        LibraryUnload();
        return code;
    }
    if (argc >= 3 && strcmp(argv[1], "ring") == 0) {
        MakeRing(argv[2], argc > 3 ? static_cast<uint32_t>(atol(argv[3])) : g_lines);
        LibraryUnload();
        return 0;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--lines") == 0) g_lines = static_cast<uint32_t>(atol(argv[i + 1]));
        if (strcmp(argv[i], "--writer-lines") == 0) g_writerLines = atoi(argv[i + 1]);
        if (strcmp(argv[i], "--repeat") == 0) g_repeat = atoi(argv[i + 1]);
    }
    {
        TempFolder folder;
        ReadingSpeed(folder.Path());
        WritersBesideReaders(folder.Path());
    }
    LibraryUnload();
    return 0;
}
