// Cost of the entry operations: an entry turned away by its switch or by a
// filter with 1, 16 and 256 modules registered, and a written one-line
// comment beside the floor loop of a written line.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_support.h"
#include "frame/registry.h"
#include "platform/platform.h"
#include "slotlog.h"
#include "support/test_environment.h"

namespace {

// The module every turned-away entry is for. It is registered before all
// others, so that each lookup walks past every later one.
const char* const kTarget = "bench_target";
int g_registered = 0;
std::string g_folder;
double g_commentRate = 0;
double g_floorRate = 0;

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

void WrittenComment(benchmark::State& state) {
    std::string name = AppendingWriter("comment.log");
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (fnLOGComment(name.c_str(), 260, __FILE__, 260, __LINE__,
                         "appending a line of an ordinary length, as a trace would", 260) != 0) {
            state.SkipWithError("fnLOGComment failed");
        }
    }
    g_commentRate = std::max(g_commentRate, RateOf(state, start));
}

void CommentFloor(benchmark::State& state) {
    std::string name = AppendingWriter("floor.log");
    std::string log = g_folder + "/floor.log";
    FloorData data;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) FloorLine(log.c_str(), 0, data.line, data.header);
    g_floorRate = std::max(g_floorRate, RateOf(state, start));
}

}  // namespace

// The machine's other work shows as noise: the minimum of the repetitions
// is the figure to read.
BENCHMARK(SwitchOff)->Arg(1)->Arg(16)->Arg(256)->Repetitions(7)->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", Minimum);
BENCHMARK(FilterNotMatched)->Arg(1)->Arg(16)->Arg(256)->Repetitions(7)
    ->ReportAggregatesOnly(true)->ComputeStatistics("min", Minimum);
BENCHMARK(WrittenComment)->MinTime(1.0)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(CommentFloor)->MinTime(1.0)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    LibraryLoad(PlatformOwnInstance());
    benchmark::Initialize(&argc, argv);
    TempFolder folder;
    g_folder = folder.Path();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_floorRate > 0) {
        printf("\nwritten one-line comment: %.0f lines/s, floor %.0f lines/s, ratio %.3f\n",
               g_commentRate, g_floorRate, g_commentRate / g_floorRate);
    }
    LibraryUnload();
    return 0;
}
