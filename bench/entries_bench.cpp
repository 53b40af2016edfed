// Cost of the entry operations: an entry turned away by its switch or by a
// filter with 1, 16 and 256 modules registered, and a written one-line
// comment beside WriteRecord and the floor loop of a written line.
//
//   entries_bench [benchmark flags]
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_support.h"
#include "frame/registry.h"
#include "logfile/record_writer.h"
#include "platform/platform.h"
#include "slotlog.h"
#include "support/test_environment.h"

namespace {

// The module every turned-away entry is for. It is registered before all
// others, so that each lookup walks past every later one.
const char* const kTarget = "bench_target";
int g_registered = 0;
std::string g_folder;
double g_rates[3];  // lines per second: comment, WriteRecord, floor

// Records are never removed; a run for fewer modules than the one before
// starts the registry afresh.
void RegisterModules(int count) {
    if (g_registered > count) {
        LibraryUnload();
        LibraryLoad(PlatformOwnInstance());
        g_registered = 0;
    }
    if (g_registered == 0) {
        RegisterModule(kTarget, 260);
        SetLogParams(kTarget, 0);
        SetFilterComments(kTarget, "*never*");
        SetEnable(kTarget, 1);
        g_registered = 1;
    }
    for (; g_registered < count; ++g_registered) {
        std::string name = "bench_other_" + std::to_string(g_registered);
        RegisterModule(name.c_str(), 260);
        SetEnable(name.c_str(), 1);
    }
}

double Minimum(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

void SwitchOff(benchmark::State& state) {
    RegisterModules(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(fnLOGFunctionParam(kTarget, 260, __FILE__, 260, __LINE__,
                                                    "Open", 260, "a=%d", 1));
    }
}

void FilterNotMatched(benchmark::State& state) {
    RegisterModules(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(fnLOGComment(kTarget, 260, __FILE__, 260, __LINE__,
                                              "cache miss in the lookup of a name", 260));
    }
}

// An appending writer whose file already holds a line.
std::string AppendingWriter(const char* file) {
    std::string log = g_folder + "/" + file;
    remove(log.c_str());
    std::string name = RegisterWriter(log, 0);
    fnLOGComment(name.c_str(), 260, __FILE__, 260, __LINE__, "first", 260);
    return name;
}

const char kCommentText[] = "appending a line of an ordinary length, as a trace would";

// The three ways to the same line, timed one by one in turn and in rotating
// order, so that the disk's ups and downs fall on all alike: a written
// comment, WriteRecord with the comment's line text, and the floor loop.
void CommentBesideFloor(benchmark::State& state) {
    std::string comment = AppendingWriter("comment.log");
    std::string record = AppendingWriter("record.log");
    AppendingWriter("floor.log");  // the floor's file, with its header and a line
    std::string floorLog = g_folder + "/floor.log";
    std::string lineText = std::string(8, ' ') + kCommentText;
    FloorData data;
    std::chrono::steady_clock::duration spent[3] = {};
    int turn = 0;
    for (auto _ : state) {
        for (int step = 0; step < 3; ++step) {
            int which = (turn + step) % 3;
            auto start = std::chrono::steady_clock::now();
            uint32_t result = 0;
            if (which == 0) {
                result = fnLOGComment(comment.c_str(), 260, __FILE__, 260, __LINE__,
                                      kCommentText, 260);
            } else if (which == 1) {
                result = WriteRecord(record.c_str(), 260, __FILE__, 260, __LINE__,
                                     lineText.c_str(), 1024, 1);
            } else {
                result = FloorLine(floorLog.c_str(), 0, data.line, data.header);
            }
            spent[which] += std::chrono::steady_clock::now() - start;
            if (result != 0) state.SkipWithError("a write failed");
        }
        turn = (turn + 1) % 3;
    }
    double lines = static_cast<double>(state.iterations());
    for (int which = 0; which < 3; ++which) {
        g_rates[which] = lines / std::chrono::duration<double>(spent[which]).count();
    }
    state.counters["comment/s"] = g_rates[0];
    state.counters["record/s"] = g_rates[1];
    state.counters["floor/s"] = g_rates[2];
}

}  // namespace

// The machine's other work shows as noise: the minimum of the repetitions
// is the figure to read.
BENCHMARK(SwitchOff)->Arg(1)->Arg(16)->Arg(256)->Repetitions(7)->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", Minimum);
BENCHMARK(FilterNotMatched)->Arg(1)->Arg(16)->Arg(256)->Repetitions(7)
    ->ReportAggregatesOnly(true)->ComputeStatistics("min", Minimum);
BENCHMARK(CommentBesideFloor)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    LibraryLoad(PlatformOwnInstance());
    benchmark::Initialize(&argc, argv);
    TempFolder folder;
    g_folder = folder.Path();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_rates[2] > 0) {
        printf("\n%-26s %10s %8s\n", "one line, appending", "lines/s", "/floor");
        const char* const names[] = {"fnLOGComment", "WriteRecord", "floor loop"};
        for (int which = 0; which < 3; ++which) {
            printf("%-26s %10.0f %8.3f\n", names[which], g_rates[which],
                   g_rates[which] / g_rates[2]);
        }
    }
    LibraryUnload();
    return 0;
}
