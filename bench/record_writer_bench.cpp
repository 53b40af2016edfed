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

long g_allocations = -1;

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
        uint32_t step = budget < SLOTLOG_LOCK_STEP_MS ? budget : SLOTLOG_LOCK_STEP_MS;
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
std::string WrappedLog(const char* file, std::string* name) {
    std::string log = g_folder + "/" + file;
    remove(log.c_str());
    *name = RegisterWriter(log, kRingLines);
    for (uint32_t i = 0; i <= kRingLines; ++i) WriteLine(*name, "filling the ring");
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

// Eight processes, each writing g_childLines lines as fast as it can into
// one appending file; all start together once the go file exists. Returns
// the seconds taken and adds the lines lost to *lost.
double RunShared(const char* mode, long* lost) {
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
    double seconds = SecondsSince(start);
    std::string content = ReadWholeFile(log);
    long written =
        static_cast<long>((content.size() - SLOTLOG_HEADER_SIZE) / SLOTLOG_SLOT_SIZE) - 1;
    long missing = static_cast<long>(kProcesses) * g_childLines - written;
    *lost += missing > failed ? missing : failed;
    return seconds;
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
        double record = RunShared("record", &g_sharedLost);
        double floor = RunShared("floor", &g_sharedFloorLost);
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
}

}  // namespace

BENCHMARK(OneWriterAppending)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OneWriterWrapped)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EightProcessesOneFile)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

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
