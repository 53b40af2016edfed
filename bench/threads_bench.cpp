// Lines per second into one appending log file from 1, 2, 4, 8 and 16
// threads of one process and from 8 processes of 4 threads each, beside the
// floor: the file system calls of one line (open, lock, header, size,
// position, write through, unlock, close) made by one thread, and the same
// calls made by as many threads and processes as the run it stands beside,
// which is what every line cost while each line took the lock for itself.
// Record and floor runs alternate, and the rows of threads of one process
// take turns slice by slice, so that all of them meet the same disk.
//
//   threads_bench [--lines N] [--rounds N]
//   threads_bench child <mode> <log> <go> <lines> <threads> <report>  (internal)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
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

uint32_t WriteLine(const std::string& name) {
    return WriteRecord(name.c_str(), 260, "threads_bench.cpp", 260, 42,
                       "one of many threads writing into one file", 1024, 1);
}

void FreshLog(const std::string& log) {
    remove(log.c_str());
    WriteLine(RegisterWriter(log, 0));  // creates it
}

// `threads` threads of this process, each writing `lines` lines, either
// through WriteRecord ("record") or as the floor loop ("floor"). Failed
// lines are counted in `failed`.
double RunThreads(const char* mode, const std::string& log, int threads, int lines,
                  std::atomic<long>* failed) {
    std::string name = RegisterWriter(log, 0);
    bool record = strcmp(mode, "record") == 0;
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
                                       : FloorLine(log.c_str(), 0, data.line, data.header);
                if (code != 0) ++*failed;
            }
        });
    }
    while (ready.load() < threads) std::this_thread::yield();
    auto start = std::chrono::steady_clock::now();
    go = true;
    for (std::thread& thread : pool) thread.join();
    return SecondsSince(start);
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

struct Row {
    const char* label;
    int processes;  // 0: threads of this process
    int threads;
    double recordSeconds = 0, floorSeconds = 0;
    long lines = 0;
    long failed = 0;
    double RecordRate() const { return recordSeconds > 0 ? lines / recordSeconds : 0; }
    double FloorRate() const { return floorSeconds > 0 ? lines / floorSeconds : 0; }
};

const int kSlices = 5;

std::string LogOf(const char* mode, const Row& row) {
    return g_folder + "/" + mode + "-" + std::to_string(row.processes) + "x" +
           std::to_string(row.threads) + ".log";
}

// One slice of a row of threads of this process: its record and floor runs
// one after the other, so that a disk that changes pace meets both alike.
void MeasureSlice(Row* row) {
    int lines = g_lines / kSlices > 0 ? g_lines / kSlices : 1;
    std::atomic<long> failed{0};
    row->recordSeconds += RunThreads("record", LogOf("record", *row), row->threads, lines, &failed);
    row->floorSeconds += RunThreads("floor", LogOf("floor", *row), row->threads, lines, &failed);
    row->lines += static_cast<long>(row->threads) * lines;
    row->failed += failed.load();
}

void MeasureProcesses(Row* row) {
    row->recordSeconds += RunProcesses("record", LogOf("record", *row), row->processes,
                                       row->threads, g_lines, &row->failed);
    row->floorSeconds += RunProcesses("floor", LogOf("floor", *row), row->processes,
                                      row->threads, g_lines, &row->failed);
    row->lines += static_cast<long>(row->processes) * row->threads * g_lines;
}

// Each round starts every file afresh. The rows of threads of this process
// take turns slice by slice, so that the ratios to one thread compare runs
// that met the disk at about the same time; the processes follow.
void MeasureRound(Row* rows, int count) {
    for (int i = 0; i < count; ++i) {
        FreshLog(LogOf("record", rows[i]));
        FreshLog(LogOf("floor", rows[i]));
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
    Row rows[] = {{"1 thread", 0, 1},   {"2 threads", 0, 2},  {"4 threads", 0, 4},
                  {"8 threads", 0, 8},  {"16 threads", 0, 16}, {"8 processes x 4 threads", 8, 4}};
    const int count = static_cast<int>(sizeof rows / sizeof rows[0]);
    for (int round = 0; round < g_rounds; ++round) MeasureRound(rows, count);
    double oneThread = rows[0].RecordRate();
    double floorOne = rows[0].FloorRate();
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    printf("%d lines per thread, %d rounds, appending, Timeout %u ms\n", g_lines, g_rounds,
           kTimeoutMs);
    printf("%-26s %10s %10s %12s %12s %12s %7s\n", "writers", "lines/s", "floor/s",
           "/same floor", "/1-line floor", "/1 thread", "failed");
    for (const Row& row : rows) {
        printf("%-26s %10.0f %10.0f %12.2f %12.2f %12.2f %7ld\n", row.label, row.RecordRate(),
               row.FloorRate(), ratio(row.RecordRate(), row.FloorRate()),
               ratio(row.RecordRate(), floorOne), ratio(row.RecordRate(), oneThread),
               row.failed);
    }
    printf("targets: 1 thread >= 0.95 of the 1-line floor; 8 threads >= 5 x 1 thread; "
           "8 x 4 processes >= 3 x their floor (each line locking alone)\n");
    LibraryUnload();
    return 0;
}
