// Lines per second of WriteRecord beside a floor loop that makes the same
// file system calls without building a line: one writer appending, one
// writer in a wrapped ring, eight processes sharing one file, and the heavy
// load of 16 processes of 4 threads on one file, appending and in a wrapped
// ring, where the lines lost to lock timeouts and the longest call count,
// beside the same floor with the lock wait as it was before (a try every
// 10 ms).
//
//   record_writer_bench [--lines N] [--load-lines N] [benchmark flags]
//   record_writer_bench child <mode> <log> <go> <lines> <threads> <ring> <report>  (internal)
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "alloc_count.h"
#include "bench_support.h"
#include "frame/registry.h"
#include "logfile/log_file.h"
#include "logfile/log_format.h"
#include "logfile/record_writer.h"
#include "platform/platform.h"
#include "support/process.h"
#include "support/test_environment.h"

namespace {

const uint32_t kRingLines = 1000;
const int kProcesses = 8;

std::string g_folder;
int g_childLines = 2000;

long g_allocations = -1;

uint32_t WriteLine(const std::string& name, const char* text) {
    return WriteRecord(name.c_str(), 260, "record_writer_bench.cpp", 260, 123, text, 1024, 1);
}

// Record and floor run in alternating batches, so that both meet the same
// disk: the ratio is what the comparison is about.
struct Pair {
    double recordSeconds = 0, floorSeconds = 0;
    long recordLines = 0, floorLines = 0;
    double RecordRate() const { return recordSeconds > 0 ? recordLines / recordSeconds : 0; }
    double FloorRate() const { return floorSeconds > 0 ? floorLines / floorSeconds : 0; }
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename Record, typename Floor>
void Alternate(benchmark::State& state, Record record, Floor floor, Pair* pair) {
    const int kBatch = 50;
    *pair = Pair();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            if (record() != 0) state.SkipWithError("WriteRecord failed");
        }
        pair->recordSeconds += SecondsSince(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) floor();
        pair->floorSeconds += SecondsSince(start);
        pair->recordLines += kBatch;
        pair->floorLines += kBatch;
    }
    state.counters["record/s"] = pair->RecordRate();
    state.counters["floor/s"] = pair->FloorRate();
    state.counters["ratio"] = pair->FloorRate() > 0 ? pair->RecordRate() / pair->FloorRate() : 0;
}

// A log file that is already wrapped, so that every line of the run moves
// the ring.
std::string WrappedLog(const char* file, std::string* name, uint32_t ring = kRingLines) {
    std::string log = g_folder + "/" + file;
    remove(log.c_str());
    *name = RegisterWriter(log, ring);
    for (uint32_t i = 0; i <= ring; ++i) WriteLine(*name, "filling the ring");
    return log;
}

// Heap allocations of 1000 lines appended and 1000 lines in a wrapped ring.
void CountAllocations() {
    std::string log = g_folder + "/allocations.log";
    std::string appending = RegisterWriter(log, 0);
    std::string wrapping;
    WrappedLog("allocations-ring.log", &wrapping);
    WriteLine(appending, "first");
    AllocationCounting(true);
    for (int i = 0; i < 1000; ++i) {
        WriteLine(appending, "counting");
        WriteLine(wrapping, "counting");
    }
    AllocationCounting(false);
    g_allocations = AllocationCount();
}

Pair g_append, g_ring, g_shared, g_single;
long g_sharedLost = 0, g_sharedFloorLost = 0;

void OneWriterAppending(benchmark::State& state) {
    std::string log = g_folder + "/append.log";
    std::string floorLog = g_folder + "/append-floor.log";
    remove(log.c_str());
    remove(floorLog.c_str());
    std::string name = RegisterWriter(log, 0);
    std::string floorName = RegisterWriter(floorLog, 0);
    WriteLine(name, "first");
    WriteLine(floorName, "first");
    FloorData data;
    Alternate(
        state,
        [&] { return WriteLine(name, "appending a line of an ordinary length, as a trace would"); },
        [&] { return FloorLine(floorLog.c_str(), 0, data.line, data.header); }, &g_append);
}

void OneWriterWrapped(benchmark::State& state) {
    std::string name, floorName;
    WrappedLog("ring.log", &name);
    std::string floorLog = WrappedLog("ring-floor.log", &floorName);
    FloorData data;
    Alternate(
        state, [&] { return WriteLine(name, "a line in a wrapped ring"); },
        [&] { return FloorLine(floorLog.c_str(), kRingLines, data.line, data.header); }, &g_ring);
}

// One run of many writers on one file: `processes` copies of this program,
// `threads` threads each, every thread writing `lines` lines as fast as it
// can; all start together once the go file exists. Appending when `ring` is
// 0, else in a ring of that many lines that has already wrapped.
struct SharedRun {
    const char* mode;  // record, floor, or floor-poll10 (the former lock wait)
    int processes;
    int threads;
    int lines;
    uint32_t ring;
};

struct SharedResult {
    double seconds = 0;
    long lines = 0;
    long lost = 0;       // failed writes, or lines missing from the file
    long longestMs = 0;  // the longest single line
};

SharedResult RunShared(const SharedRun& run) {
    std::string tag = std::string(run.mode) + "-" + std::to_string(run.ring);
    std::string log = g_folder + "/shared-" + tag + ".log";
    std::string go = g_folder + "/go-" + tag;
    remove(log.c_str());
    remove(go.c_str());
    std::string name;
    if (run.ring > 0) {
        WrappedLog(("shared-" + tag + ".log").c_str(), &name, run.ring);
    } else {
        WriteLine(RegisterWriter(log, 0), "first");
    }
    std::vector<ChildProcess> children(run.processes);
    std::string self = HelperProgramPath("record_writer_bench");
    for (int i = 0; i < run.processes; ++i) {
        children[i].Start(self, {"child", run.mode, log, go, std::to_string(run.lines),
                                 std::to_string(run.threads), std::to_string(run.ring),
                                 log + ".report" + std::to_string(i)});
    }
    PlatformSleep(300);  // let them all reach the start line
    auto start = std::chrono::steady_clock::now();
    WriteWholeFile(go, "");
    for (ChildProcess& child : children) child.Wait();
    SharedResult result;
    result.seconds = SecondsSince(start);
    long perProcess = static_cast<long>(run.threads) * run.lines;
    result.lines = run.processes * perProcess;
    long failed = 0;
    for (int i = 0; i < run.processes; ++i) {
        long childFailed = perProcess, longest = 0;
        FILE* report = fopen((log + ".report" + std::to_string(i)).c_str(), "r");
        if (report != nullptr) {
            if (fscanf(report, "%ld %ld", &childFailed, &longest) != 2) childFailed = perProcess;
            fclose(report);
        }
        failed += childFailed;
        if (longest > result.longestMs) result.longestMs = longest;
    }
    long missing = 0;
    if (run.ring == 0) {
        std::string content = ReadWholeFile(log);
        long written =
            static_cast<long>((content.size() - SLOTLOG_HEADER_SIZE) / SLOTLOG_SLOT_SIZE) - 1;
        missing = result.lines - written;
    }
    result.lost = missing > failed ? missing : failed;
    return result;
}

void EightProcessesOneFile(benchmark::State& state) {
    g_shared = Pair();
    g_single = Pair();
    std::string floorLog = g_folder + "/single-floor.log";
    remove(floorLog.c_str());
    WriteLine(RegisterWriter(floorLog, 0), "first");
    FloorData data;
    for (auto _ : state) {
        // The one-writer floor again, between the runs it is compared with.
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < g_childLines; ++i) FloorLine(floorLog.c_str(), 0, data.line, data.header);
        g_single.floorSeconds += SecondsSince(start);
        g_single.floorLines += g_childLines;
        SharedResult recordRun = RunShared({"record", kProcesses, 1, g_childLines, 0});
        SharedResult floorRun = RunShared({"floor", kProcesses, 1, g_childLines, 0});
        double record = recordRun.seconds, floor = floorRun.seconds;
        g_sharedLost += recordRun.lost;
        g_sharedFloorLost += floorRun.lost;
        state.SetIterationTime(record + floor);
        g_shared.recordSeconds += record;
        g_shared.floorSeconds += floor;
        g_shared.recordLines += static_cast<long>(kProcesses) * g_childLines;
        g_shared.floorLines += static_cast<long>(kProcesses) * g_childLines;
    }
    state.counters["record/s"] = g_shared.RecordRate();
    state.counters["floor/s"] = g_shared.FloorRate();
    state.counters["one-writer floor/s"] = g_single.FloorRate();
    state.counters["lost"] = static_cast<double>(g_sharedLost);
}

// The lock wait as it was before: a try at once, then one after every 10 ms
// of sleep until the Timeout is spent.
uint32_t LockPolling10(PlatformFile file, uint32_t timeoutMs) {
    for (uint32_t budget = timeoutMs;;) {
        if (PlatformFileLock(file, 0, SLOTLOG_HEADER_SIZE)) return 1;
        if (budget == 0) return 0;
        uint32_t step = budget < 10 ? budget : 10;
        budget -= step;
        PlatformSleep(step);
    }
}

int Child(char** argv) {
    std::string mode = argv[0];
    std::string log = argv[1];
    const char* go = argv[2];
    int lines = atoi(argv[3]);
    int threads = atoi(argv[4]);
    uint32_t ring = static_cast<uint32_t>(atoi(argv[5]));
    std::string name = RegisterWriter(log, ring);
    PlatformFile probe;
    while (PlatformFileOpen(go, PLATFORM_OPEN_EXISTING, &probe) != PLATFORM_OPENED) {
        PlatformSleep(1);
    }
    PlatformFileClose(probe);
    std::atomic<long> failed{0};
    std::atomic<long long> longestUs{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            FloorData data;
            for (int i = 0; i < lines; ++i) {
                auto start = std::chrono::steady_clock::now();
                uint32_t code =
                    mode == "record" ? WriteLine(name, "one of many writers of one file")
                    : mode == "floor"
                        ? FloorLine(log.c_str(), ring, data.line, data.header)
                        : FloorLine(log.c_str(), ring, data.line, data.header, LockPolling10);
                long long us = static_cast<long long>(SecondsSince(start) * 1e6);
                long long seen = longestUs.load();
                while (us > seen && !longestUs.compare_exchange_weak(seen, us)) {
                }
                if (code != 0) ++failed;
            }
        });
    }
    for (std::thread& thread : pool) thread.join();
    FILE* report = fopen(argv[6], "w");
    if (report != nullptr) {
        fprintf(report, "%ld %lld\n", failed.load(), (longestUs.load() + 999) / 1000);
        fclose(report);
    }
    return 0;
}

// 16 processes of 4 threads, appending and in a wrapped ring: WriteRecord,
// the floor, and the floor with the former lock wait, one after another.
SharedResult g_load[2][3];  // [appending, ring][record, floor, floor-poll10]
int g_loadLines = 1000;

void SixteenProcessesFourThreads(benchmark::State& state) {
    const char* modes[3] = {"record", "floor", "floor-poll10"};
    for (auto _ : state) {
        double seconds = 0;
        for (int ring = 0; ring < 2; ++ring) {
            for (int mode = 0; mode < 3; ++mode) {
                g_load[ring][mode] =
                    RunShared({modes[mode], 16, 4, g_loadLines, ring != 0 ? kRingLines : 0});
                seconds += g_load[ring][mode].seconds;
            }
        }
        state.SetIterationTime(seconds);
    }
    state.counters["lost"] = static_cast<double>(g_load[0][0].lost + g_load[1][0].lost);
}

void PrintSummary() {
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    printf("\n%-36s %12s %12s %8s\n", "case", "lines/s", "floor/s", "ratio");
    printf("%-36s %12.0f %12.0f %8.3f\n", "one writer, appending", g_append.RecordRate(),
           g_append.FloorRate(), ratio(g_append.RecordRate(), g_append.FloorRate()));
    printf("%-36s %12.0f %12.0f %8.3f\n", "one writer, wrapped ring", g_ring.RecordRate(),
           g_ring.FloorRate(), ratio(g_ring.RecordRate(), g_ring.FloorRate()));
    printf("%-36s %12.0f %12.0f %8.3f\n", "8 processes (vs one-writer floor)",
           g_shared.RecordRate(), g_single.FloorRate(),
           ratio(g_shared.RecordRate(), g_single.FloorRate()));
    printf("%-36s %12.0f %12.0f %8.3f\n", "8 processes (vs 8-process floor)",
           g_shared.RecordRate(), g_shared.FloorRate(),
           ratio(g_shared.RecordRate(), g_shared.FloorRate()));
    printf("8 processes: %ld lines each way, lost to lock timeouts (Timeout %u ms): %ld, floor %ld\n",
           g_shared.recordLines, kTimeoutMs, g_sharedLost, g_sharedFloorLost);
    printf("heap allocations in 2000 WriteRecord calls (appending and wrapped): %ld\n",
           g_allocations);
    if (g_load[0][0].lines == 0) return;
    printf("\n16 processes x 4 threads x %d lines on one file, Timeout %u ms\n", g_loadLines,
           kTimeoutMs);
    printf("%-34s %10s %10s %8s %12s\n", "case", "lines", "lines/s", "lost", "longest ms");
    const char* kinds[2] = {"appending", "wrapped ring"};
    const char* modes[3] = {"WriteRecord", "floor", "floor, former wait"};
    for (int ring = 0; ring < 2; ++ring) {
        for (int mode = 0; mode < 3; ++mode) {
            const SharedResult& r = g_load[ring][mode];
            char label[64];
            snprintf(label, sizeof label, "%s, %s", kinds[ring], modes[mode]);
            printf("%-34s %10ld %10.0f %8ld %12ld\n", label, r.lines,
                   r.seconds > 0 ? r.lines / r.seconds : 0, r.lost, r.longestMs);
        }
        const SharedResult* r = g_load[ring];
        printf("%-34s ratio WriteRecord/floor %.3f, floor/former wait %.3f\n", kinds[ring],
               ratio(r[0].lines / r[0].seconds, r[1].lines / r[1].seconds),
               ratio(r[1].lines / r[1].seconds, r[2].lines / r[2].seconds));
    }
}

}  // namespace

BENCHMARK(OneWriterAppending)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OneWriterWrapped)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EightProcessesOneFile)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SixteenProcessesFourThreads)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    LibraryLoad(PlatformOwnInstance());
    if (argc > 1 && strcmp(argv[1], "child") == 0) return argc == 9 ? Child(argv + 2) : 64;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "--lines") == 0 && i + 1 < argc) {
            g_childLines = atoi(argv[++i]);
            continue;
        }
        if (strcmp(argv[i], "--load-lines") == 0 && i + 1 < argc) {
            g_loadLines = atoi(argv[++i]);
            continue;
        }
        rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    TempFolder folder;
    g_folder = folder.Path();
    CountAllocations();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    LibraryUnload();
    return 0;
}
