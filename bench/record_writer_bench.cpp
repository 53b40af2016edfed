// Lines per second of WriteRecord beside a floor loop that makes the same
// file system calls without building a line: one writer appending, one
// writer in a wrapped ring, and eight processes sharing one file.
//
//   record_writer_bench [--lines N] [benchmark flags]
//   record_writer_bench child <record|floor> <log> <go> <lines>   (internal)
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "frame/registry.h"
#include "logfile/log_file.h"
#include "logfile/log_format.h"
#include "logfile/record_writer.h"
#include "platform/platform.h"
#include "support/process.h"
#include "support/test_environment.h"

namespace {

const uint32_t kRingLines = 1000;
const uint32_t kTimeoutMs = 2000;  // the default of a module's settings
const int kProcesses = 8;

std::string g_folder;
int g_childLines = 2000;

struct Rates {
    double appendRecord = 0, appendFloor = 0, ringRecord = 0, ringFloor = 0;
    double sharedRecord = 0, sharedFloor = 0;
    long sharedLost = -1, sharedFloorLost = -1;
    long allocations = -1;
    int sharedLines = 0;
} g_rates;

std::string RegisterWriter(const std::string& log, uint32_t maxLines) {
    static int counter = 0;
    std::string name = "bench" + std::to_string(PlatformProcessId()) + "_" + std::to_string(++counter);
    const char* n = name.c_str();
    RegisterModule(n, 260);
    SetFile(n, log.c_str());
    SetEnable(n, 1);
    SetWrapAtMax(n, 1);
    SetMaxLines(n, maxLines);
    SetTimeout(n, kTimeoutMs);
    SetUseOutputDebug(n, 0);
    return name;
}

uint32_t WriteLine(const std::string& name, const char* text) {
    return WriteRecord(name.c_str(), 260, "record_writer_bench.cpp", 260, 123, text, 1024, 1);
}

// The calls of one WriteRecord, without the line: open, lock (tried as
// the writer tries it), read the header, size, position, write the line
// through (with the separator and the header while wrapped), unlock, close.
uint32_t FloorLine(const char* log, uint32_t ringLines, const char* line, const char* header) {
    PlatformFile file;
    if (PlatformFileOpen(log, PLATFORM_OPEN_EXISTING, &file) != PLATFORM_OPENED) return 1;
    uint32_t budget = kTimeoutMs;
    while (!PlatformFileLock(file, 0, SLOTLOG_HEADER_SIZE)) {
        if (budget == 0) {
            PlatformFileClose(file);
            return 1;
        }
        uint32_t step = budget < 100 ? budget : 100;
        budget -= step;
        PlatformSleep(step);
    }
    char buffer[SLOTLOG_HEADER_SIZE];
    uint32_t got = 0;
    uint64_t size = 0;
    PlatformFileSeek(file, 0);
    PlatformFileRead(file, buffer, sizeof buffer, &got);
    PlatformFileSize(file, &size);
    uint32_t count = static_cast<uint32_t>((size - SLOTLOG_HEADER_SIZE) / SLOTLOG_SLOT_SIZE);
    if (ringLines == 0) {
        PlatformFileSeek(file, SLOTLOG_HEADER_SIZE + count * SLOTLOG_SLOT_SIZE);
        PlatformFileWrite(file, line, SLOTLOG_SLOT_SIZE);
    } else {
        static uint32_t next = 0;
        next = (next + 1) % (ringLines - 1);
        PlatformFileSeek(file, SLOTLOG_HEADER_SIZE + next * SLOTLOG_SLOT_SIZE);
        PlatformFileWrite(file, line, 2 * SLOTLOG_SLOT_SIZE);
        PlatformFileSeek(file, 0);
        PlatformFileWrite(file, header, SLOTLOG_HEADER_SIZE);
    }
    PlatformFileUnlock(file, 0, SLOTLOG_HEADER_SIZE);
    PlatformFileClose(file);
    return 0;
}

struct FloorData {
    char line[SLOTLOG_LINE_CAPACITY];
    char header[SLOTLOG_HEADER_CAPACITY];
    FloorData() {
        BuildContinuationLine("floor", 6, line);
        BuildSeparatorLine(line + SLOTLOG_SLOT_SIZE);
        BuildLogHeader(2, header);
    }
};

double RateOf(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    return seconds > 0 ? static_cast<double>(state.iterations()) / seconds : 0;
}

// A log file that is already wrapped, so that every line of the run moves
// the ring.
std::string WrappedLog(const char* file, std::string* name) {
    std::string log = g_folder + "/" + file;
    remove(log.c_str());
    *name = RegisterWriter(log, kRingLines);
    for (uint32_t i = 0; i <= kRingLines; ++i) WriteLine(*name, "filling the ring");
    return log;
}

void AppendRecord(benchmark::State& state) {
    std::string log = g_folder + "/append.log";
    remove(log.c_str());
    std::string name = RegisterWriter(log, 0);
    WriteLine(name, "first");
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (WriteLine(name, "appending a line of an ordinary length, as a trace would") != 0) {
            state.SkipWithError("WriteRecord failed");
        }
    }
    g_rates.appendRecord = RateOf(state, start);
}

// Heap allocations of 1000 lines appended and 1000 lines in a wrapped ring,
// counted outside the benchmark library's own bookkeeping.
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
    g_rates.allocations = AllocationCount();
}

void AppendFloor(benchmark::State& state) {
    std::string log = g_folder + "/append-floor.log";
    remove(log.c_str());
    std::string name = RegisterWriter(log, 0);
    WriteLine(name, "first");
    FloorData data;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) FloorLine(log.c_str(), 0, data.line, data.header);
    g_rates.appendFloor = RateOf(state, start);
}

void RingRecord(benchmark::State& state) {
    std::string name;
    WrappedLog("ring.log", &name);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (WriteLine(name, "a line in a wrapped ring") != 0) state.SkipWithError("failed");
    }
    g_rates.ringRecord = RateOf(state, start);
}

void RingFloor(benchmark::State& state) {
    std::string name;
    std::string log = WrappedLog("ring-floor.log", &name);
    FloorData data;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) FloorLine(log.c_str(), kRingLines, data.line, data.header);
    g_rates.ringFloor = RateOf(state, start);
}

// Eight processes, each writing g_childLines lines as fast as it can into
// one appending file; all start together once the go file exists.
void Shared(benchmark::State& state, const char* mode, double* rate, long* lost) {
    for (auto _ : state) {
        std::string log = g_folder + "/shared-" + mode + ".log";
        std::string go = g_folder + "/go-" + mode;
        remove(log.c_str());
        remove(go.c_str());
        std::string name = RegisterWriter(log, 0);
        WriteLine(name, "first");
        std::vector<ChildProcess> children(kProcesses);
        std::string self = HelperProgramPath("record_writer_bench");
        for (ChildProcess& child : children) {
            child.Start(self, {"child", mode, log, go, std::to_string(g_childLines)});
        }
        PlatformSleep(300);  // let them all reach the start line
        auto start = std::chrono::steady_clock::now();
        WriteWholeFile(go, "");
        long failed = 0;
        for (ChildProcess& child : children) {
            int code = child.Wait();
            failed += code < 0 ? g_childLines : code;
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        std::string content = ReadWholeFile(log);
        long written = static_cast<long>((content.size() - SLOTLOG_HEADER_SIZE) / SLOTLOG_SLOT_SIZE) - 1;
        *rate = static_cast<double>(written) / seconds;
        *lost = static_cast<long>(kProcesses) * g_childLines - written;
        if (failed > *lost) *lost = failed;
        state.counters["lines/s"] = *rate;
        state.counters["lost"] = static_cast<double>(*lost);
    }
    g_rates.sharedLines = kProcesses * g_childLines;
}

void SharedRecord(benchmark::State& state) {
    Shared(state, "record", &g_rates.sharedRecord, &g_rates.sharedLost);
}

void SharedFloor(benchmark::State& state) {
    Shared(state, "floor", &g_rates.sharedFloor, &g_rates.sharedFloorLost);
}

int Child(char** argv) {
    std::string mode = argv[0];
    std::string log = argv[1];
    const char* go = argv[2];
    int lines = atoi(argv[3]);
    std::string name = RegisterWriter(log, 0);
    FloorData data;
    PlatformFile probe;
    while (PlatformFileOpen(go, PLATFORM_OPEN_EXISTING, &probe) != PLATFORM_OPENED) {
        PlatformSleep(1);
    }
    PlatformFileClose(probe);
    int failed = 0;
    for (int i = 0; i < lines; ++i) {
        uint32_t code = mode == "record"
                            ? WriteLine(name, "one of eight processes writing to one file")
                            : FloorLine(log.c_str(), 0, data.line, data.header);
        if (code != 0) ++failed;
    }
    return failed > 250 ? 250 : failed;
}

void PrintSummary() {
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    printf("\n%-34s %12s %12s %8s\n", "case", "lines/s", "floor/s", "ratio");
    printf("%-34s %12.0f %12.0f %8.3f\n", "one writer, appending", g_rates.appendRecord,
           g_rates.appendFloor, ratio(g_rates.appendRecord, g_rates.appendFloor));
    printf("%-34s %12.0f %12.0f %8.3f\n", "one writer, wrapped ring", g_rates.ringRecord,
           g_rates.ringFloor, ratio(g_rates.ringRecord, g_rates.ringFloor));
    printf("%-34s %12.0f %12.0f %8.3f\n", "8 processes, one file (vs 1 floor)", g_rates.sharedRecord,
           g_rates.appendFloor, ratio(g_rates.sharedRecord, g_rates.appendFloor));
    printf("%-34s %12.0f %12s %8.3f\n", "8 processes, floor loop (vs 1 floor)", g_rates.sharedFloor,
           "", ratio(g_rates.sharedFloor, g_rates.appendFloor));
    printf("8 processes: %d lines, %ld lost (WriteRecord), %ld lost (floor); Timeout %u ms\n",
           g_rates.sharedLines, g_rates.sharedLost, g_rates.sharedFloorLost, kTimeoutMs);
    if (g_rates.allocations >= 0) {
        printf("heap allocations in 2000 WriteRecord calls (appending and wrapped): %ld\n",
               g_rates.allocations);
    }
}

}  // namespace

BENCHMARK(AppendRecord)->MinTime(2.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(AppendFloor)->MinTime(2.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(RingRecord)->MinTime(2.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(RingFloor)->MinTime(2.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(SharedRecord)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SharedFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    LibraryLoad(PlatformOwnInstance());
    if (argc > 1 && strcmp(argv[1], "child") == 0) return argc == 6 ? Child(argv + 2) : 64;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "--lines") == 0 && i + 1 < argc) {
            g_childLines = atoi(argv[++i]);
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
