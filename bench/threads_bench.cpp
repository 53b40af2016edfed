// Lines per second into one log file from 1, 2, 4, 8 and 16 threads of one
// process and from 8 processes of 1 and of 4 threads each, beside the floor:
// the file system calls of one line (open, lock, header, size, write
// through, unlock, close) made by as many threads and processes as the run
// it stands beside, which is what every line cost while each line took the
// lock for itself and wrote through to the disk under it. Beside the 8
// processes stands what any program gets from a write and an fdatasync per
// line on a file it keeps open (8 processes appending to one file); beside
// the appending rows, the same writers in a wrapped ring; and one thread
// and its floor once more on tmpfs, where a sync costs nearly nothing and
// what remains is the calls themselves. Record and floor runs alternate,
// and the rows of threads of one process take turns slice by slice, so that
// all of them meet the same disk.
//
//   threads_bench [--lines N] [--rounds N]
//   threads_bench child <mode> <log> <go> <lines> <threads> <report>  (internal)
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "frame/registry.h"
#include "logfile/record_writer.h"
#include "platform/platform.h"
#include "support/process.h"
#include "support/test_environment.h"

namespace {

std::string g_folder;
int g_lines = 300;  // per thread
int g_rounds = 3;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const uint32_t kRingLines = 1000;

uint32_t WriteLine(const std::string& name) {
    return WriteRecord(name.c_str(), 260, "threads_bench.cpp", 260, 42,
                       "one of many threads writing into one file", 1024, 1);
}

// A ring's log is wrapped before the run: it has written its ring once and
// a line more.
bool RingMode(const char* mode) { return strcmp(mode, "ring") == 0; }

void FreshLog(const std::string& log, const char* mode) {
    remove(log.c_str());
    uint32_t lines = RingMode(mode) ? kRingLines + 1 : 1;
    std::string name = RegisterWriter(log, RingMode(mode) ? kRingLines : 0);
    for (uint32_t i = 0; i < lines; ++i) WriteLine(name);  // the first creates it
}

// What a program gets without this library: a write and an fdatasync per
// line on a file it has open, appending.
uint32_t PeerLine(int fd, const char* line) {
    if (write(fd, line, SLOTLOG_SLOT_SIZE) != static_cast<ssize_t>(SLOTLOG_SLOT_SIZE)) return 1;
    return fdatasync(fd) == 0 ? 0 : 1;
}

// `threads` threads of this process, each writing `lines` lines, either
// through WriteRecord ("record", or "ring" into a wrapped ring), as the
// floor loop ("floor") or as a plain write and sync ("peer"). Failed lines
// are counted in `failed`.
double RunThreads(const char* mode, const std::string& log, int threads, int lines,
                  std::atomic<long>* failed) {
    std::string name = RegisterWriter(log, RingMode(mode) ? kRingLines : 0);
    bool record = strcmp(mode, "record") == 0 || RingMode(mode);
    bool peer = strcmp(mode, "peer") == 0;
    int fd = peer ? open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            FloorData data;
            ++ready;
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < lines; ++i) {
                uint32_t code = record ? WriteLine(name)
                                : peer ? PeerLine(fd, data.line)
                                       : FloorLine(log.c_str(), 0, data.line, data.header);
                if (code != 0) ++*failed;
            }
        });
    }
    while (ready.load() < threads) std::this_thread::yield();
    auto start = std::chrono::steady_clock::now();
    go = true;
    for (std::thread& thread : pool) thread.join();
    double seconds = SecondsSince(start);
    if (fd >= 0) close(fd);
    return seconds;
}

// `processes` copies of this program, `threads` threads each.
double RunProcesses(const char* mode, const std::string& log, int processes, int threads,
                    int lines, long* failed) {
    std::string go = log + ".go";
    remove(go.c_str());
    std::vector<ChildProcess> children(processes);
    std::string self = HelperProgramPath("threads_bench");
    for (int i = 0; i < processes; ++i) {
        children[i].Start(self, {"child", mode, log, go, std::to_string(lines),
                                 std::to_string(threads), log + ".report" + std::to_string(i)});
    }
    PlatformSleep(300);  // let them all reach the start line
    auto start = std::chrono::steady_clock::now();
    WriteWholeFile(go, "");
    for (ChildProcess& child : children) child.Wait();
    double seconds = SecondsSince(start);
    for (int i = 0; i < processes; ++i) {
        long childFailed = static_cast<long>(threads) * lines;
        FILE* report = fopen((log + ".report" + std::to_string(i)).c_str(), "r");
        if (report != nullptr) {
            if (fscanf(report, "%ld", &childFailed) != 1) childFailed = threads * lines;
            fclose(report);
        }
        *failed += childFailed;
    }
    return seconds;
}

int Child(char** argv) {
    const char* mode = argv[0];
    std::string log = argv[1];
    const char* go = argv[2];
    int lines = atoi(argv[3]);
    int threads = atoi(argv[4]);
    PlatformFile probe;
    while (PlatformFileOpen(go, PLATFORM_OPEN_EXISTING, &probe) != PLATFORM_OPENED) {
        PlatformSleep(1);
    }
    PlatformFileClose(probe);
    std::atomic<long> failed{0};
    RunThreads(mode, log, threads, lines, &failed);
    FILE* report = fopen(argv[5], "w");
    if (report != nullptr) {
        fprintf(report, "%ld\n", failed.load());
        fclose(report);
    }
    return 0;
}

// A row's runs, each mode beside the record run: "record" and "floor"
// always, "ring" and "peer" where the row has them.
struct Row {
    const char* label;
    int processes;  // 0: threads of this process
    int threads;
    bool ring, peer;
    bool tmpfs;     // in the tmpfs folder
    double seconds[4] = {0, 0, 0, 0};  // record, floor, ring, peer
    long lines = 0;
    long failed = 0;
    double Rate(int mode) const { return seconds[mode] > 0 ? lines / seconds[mode] : 0; }
};

enum { RECORD, FLOOR, RING, PEER };
const char* const kModes[] = {"record", "floor", "ring", "peer"};

const int kSlices = 5;
std::string g_tmpfs;

std::string LogOf(int mode, const Row& row) {
    return (row.tmpfs ? g_tmpfs : g_folder) + "/" + kModes[mode] + "-" +
           std::to_string(row.processes) + "x" + std::to_string(row.threads) + ".log";
}

bool RowHas(const Row& row, int mode) {
    return mode == RECORD || mode == FLOOR || (mode == RING && row.ring) ||
           (mode == PEER && row.peer);
}

// One slice of a row of threads of this process: its runs one after the
// other, so that a disk that changes pace meets all of them alike.
void MeasureSlice(Row* row) {
    int lines = g_lines / kSlices > 0 ? g_lines / kSlices : 1;
    std::atomic<long> failed{0};
    for (int mode = RECORD; mode <= PEER; ++mode) {
        if (!RowHas(*row, mode)) continue;
        row->seconds[mode] += RunThreads(kModes[mode], LogOf(mode, *row), row->threads, lines, &failed);
    }
    row->lines += static_cast<long>(row->threads) * lines;
    row->failed += failed.load();
}

void MeasureProcesses(Row* row) {
    for (int mode = RECORD; mode <= PEER; ++mode) {
        if (!RowHas(*row, mode)) continue;
        row->seconds[mode] += RunProcesses(kModes[mode], LogOf(mode, *row), row->processes,
                                           row->threads, g_lines, &row->failed);
    }
    row->lines += static_cast<long>(row->processes) * row->threads * g_lines;
}

// Each round starts every file afresh. The rows of threads of this process
// take turns slice by slice, so that the ratios to one thread compare runs
// that met the disk at about the same time; the processes follow.
void MeasureRound(Row* rows, int count) {
    for (int i = 0; i < count; ++i) {
        for (int mode = RECORD; mode <= PEER; ++mode) {
            if (RowHas(rows[i], mode)) FreshLog(LogOf(mode, rows[i]), kModes[mode]);
        }
    }
    for (int slice = 0; slice < kSlices; ++slice) {
        for (int i = 0; i < count; ++i) {
            if (rows[i].processes == 0) MeasureSlice(&rows[i]);
        }
    }
    for (int i = 0; i < count; ++i) {
        if (rows[i].processes != 0) MeasureProcesses(&rows[i]);
    }
}

double Ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

// The median of one figure over the rounds.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    LibraryLoad(PlatformOwnInstance());
    if (argc > 1 && strcmp(argv[1], "child") == 0) return argc == 8 ? Child(argv + 2) : 64;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--lines") == 0) g_lines = atoi(argv[i + 1]);
        if (strcmp(argv[i], "--rounds") == 0) g_rounds = atoi(argv[i + 1]);
    }
    TempFolder folder;
    g_folder = folder.Path();
    char tmpfs[] = "/dev/shm/threads_bench-XXXXXX";
    g_tmpfs = mkdtemp(tmpfs) != nullptr ? tmpfs : g_folder;
    const Row kRows[] = {{"1 thread", 0, 1, true, false, false},
                         {"2 threads", 0, 2, false, false, false},
                         {"4 threads", 0, 4, false, false, false},
                         {"8 threads", 0, 8, false, false, false},
                         {"16 threads", 0, 16, false, false, false},
                         {"1 thread on tmpfs", 0, 1, false, false, true},
                         {"8 processes x 1 thread", 8, 1, true, true, false},
                         {"8 processes x 4 threads", 8, 4, true, false, false}};
    const int count = static_cast<int>(sizeof kRows / sizeof kRows[0]);
    // Each round is measured on its own, and each figure is the median of
    // the rounds' figures: a round that met a busy disk moves no median.
    std::vector<std::vector<Row>> rounds;
    for (int round = 0; round < g_rounds; ++round) {
        std::vector<Row> rows(kRows, kRows + count);
        MeasureRound(rows.data(), count);
        rounds.push_back(rows);
    }
    auto median = [&](const std::function<double(const std::vector<Row>&)>& figure) {
        std::vector<double> values;
        for (const std::vector<Row>& rows : rounds) values.push_back(figure(rows));
        return Median(values);
    };
    printf("%d lines per thread, %d rounds (medians), Timeout %u ms, ring of %u lines\n", g_lines,
           g_rounds, kTimeoutMs, kRingLines);
    printf("%-26s %10s %10s %12s %12s %10s %10s %7s\n", "writers", "lines/s", "floor/s",
           "/same floor", "/1 thread", "ring/s", "peer/s", "failed");
    for (int i = 0; i < count; ++i) {
        long failed = 0;
        for (const std::vector<Row>& rows : rounds) failed += rows[i].failed;
        printf("%-26s %10.0f %10.0f %12.2f %12.2f %10.0f %10.0f %7ld\n", kRows[i].label,
               median([i](const std::vector<Row>& r) { return r[i].Rate(RECORD); }),
               median([i](const std::vector<Row>& r) { return r[i].Rate(FLOOR); }),
               median([i](const std::vector<Row>& r) {
                   return Ratio(r[i].Rate(RECORD), r[i].Rate(FLOOR));
               }),
               median([i](const std::vector<Row>& r) {
                   return Ratio(r[i].Rate(RECORD), r[0].Rate(RECORD));
               }),
               median([i](const std::vector<Row>& r) { return r[i].Rate(RING); }),
               median([i](const std::vector<Row>& r) { return r[i].Rate(PEER); }), failed);
    }
    // Each target: a row's rate in one mode over another's, or for tmpfs
    // the floor's rate over the record's (time over time).
    const int kOne = 0, kEight = 3, kTmpfs = 5, kEightByOne = 6, kEightByFour = 7;
    const struct {
        const char* what;
        int row, mode, overRow, overMode;
        const char* bound;
    } kTargets[] = {
        {"8 processes x 1 / write+fdatasync (8 processes)", kEightByOne, RECORD, kEightByOne, PEER,
         ">= 1.2"},
        {"8 processes x 4 / their floor", kEightByFour, RECORD, kEightByFour, FLOOR, ">= 4"},
        {"8 threads / their floor", kEight, RECORD, kEight, FLOOR, ">= 5"},
        {"a line on tmpfs / the floor's line (time)", kTmpfs, FLOOR, kTmpfs, RECORD, "<= 1.3"},
        {"wrapped ring / appending: 1 thread", kOne, RING, kOne, RECORD, ">= 0.9"},
        {"wrapped ring / appending: 8 processes x 1", kEightByOne, RING, kEightByOne, RECORD,
         ">= 0.9"},
        {"wrapped ring / appending: 8 processes x 4", kEightByFour, RING, kEightByFour, RECORD,
         ">= 0.9"},
    };
    printf("\ntargets (medians of the rounds' ratios):\n");
    for (const auto& target : kTargets) {
        double value = median([&target](const std::vector<Row>& r) {
            return Ratio(r[target.row].Rate(target.mode), r[target.overRow].Rate(target.overMode));
        });
        printf("  %-48s %6.2f  (%s)\n", target.what, value, target.bound);
    }
    if (g_tmpfs != g_folder) {
        for (int mode = RECORD; mode <= PEER; ++mode) remove(LogOf(mode, kRows[kTmpfs]).c_str());
        rmdir(g_tmpfs.c_str());
    }
    LibraryUnload();
    return 0;
}
