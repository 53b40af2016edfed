// Cost of an entry that is turned away, measured from outside through the
// caller macros as a module writes them: SLOTLOG_COMMENT("...") for a module
// whose comments are turned away by LogComments=no, by a FilterComments
// pattern that does not match, by Enable=no, or because it was never
// started (unregistered), with that module registered first among M modules
// (so that it is the oldest record), called from T threads at once. The
// floor is the same call site calling an empty export of another shared
// library with fnLOGComment's signature. Prints nanoseconds per call per
// thread and the ratios to the targets: on one thread at most 1.5 times the
// floor, and with as many threads as the machine has cores (up to 16) at
// most 1.5 times one thread's cost.
//
//   turned_away_bench [--rounds N] [--round-ms MS]
//
// Records are never removed, so every (way, M) runs in a child process of its
// own, started from this program with --child. Each figure is the best of N
// rounds (7 by default), each round about MS milliseconds (40) per thread;
// the median of the rounds stands beside it, since the machine may be shared.
#define MODULE_SHORTNAME "bench_target"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "empty_exports.h"
#include "platform/platform.h"
#include "slotlog.h"
#include "support/process.h"
#include "support/test_environment.h"

namespace {

struct Way {
    const char* name;
    const char* settings;  // the target's INI lines besides File; null: not started
};

// The floor comes first: the call site calling an empty export, so that
// every row can be set beside it, measured in the same run, and the floor's
// own scaling shows what the machine allows.
const Way kWays[] = {
    {"floor", nullptr},
    {"switch", "Enable=yes\nLogComments=no\n"},
    {"filter", "Enable=yes\nFilterComments=*never*\n"},
    {"enable", "Enable=no\n"},
    {"unregistered", nullptr},
};
const int kFloorWay = 0;
const int kModuleCounts[] = {1, 16, 256, 4096};
const int kBaseThreads[] = {1, 4, 8, 16};

const char kTarget[] = MODULE_SHORTNAME;
const double kTargetFloorRatio = 1.5;
const double kTargetScaling = 1.5;

int Cores() {
    unsigned cores = std::thread::hardware_concurrency();
    if (cores == 0) cores = 1;
    return static_cast<int>(std::min(cores, 16u));
}

std::vector<int> ThreadCounts() {
    std::vector<int> counts(std::begin(kBaseThreads), std::end(kBaseThreads));
    if (std::find(counts.begin(), counts.end(), Cores()) == counts.end()) {
        counts.push_back(Cores());
    }
    std::sort(counts.begin(), counts.end());
    return counts;
}

std::string InFolder(const std::string& folder, const std::string& file) {
    return (std::filesystem::path(folder) / file).string();
}

std::string IniPath(const std::string& folder, const std::string& name) {
    return InFolder(folder, name + ".ini");
}

void WriteIni(const std::string& folder, const std::string& name, const std::string& lines) {
    std::string log = InFolder(folder, name + ".log");
    WriteWholeFile(IniPath(folder, name), "[LOGInitSettings]\n" + lines + "File=" + log +
                                              "\nUseOutputDebug=no\n");
}

uint32_t Init(const char* name, const std::string& ini) {
    return fnLOGInit(name, SLOTLOG_NAME_MAXIMUM, __FILE__, sizeof __FILE__, __LINE__, ini.c_str(),
                     SLOTLOG_NO_LIMIT);
}

// The result of an unregistered module's entry is LOGERR_NOT_INITIALIZED;
// every other way gives 0.
uint32_t TurnedAway() { return SLOTLOG_COMMENT("cache miss in the lookup of a name") & ~LOGERR_NOT_INITIALIZED; }

uint32_t Floor() { return EMPTY_COMMENT("cache miss in the lookup of a name"); }

// One round: `threads` threads released together, each timing `calls` calls
// itself. Gives the mean of their nanoseconds per call.
template <uint32_t (*Call)()>
double Round(int threads, long calls) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<uint32_t> failures{0};
    std::vector<double> perCall(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire)) {
            }
            uint32_t results = 0;
            auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < calls; ++i) results |= Call();
            auto end = std::chrono::steady_clock::now();
            perCall[static_cast<size_t>(t)] =
                std::chrono::duration<double, std::nano>(end - start).count() /
                static_cast<double>(calls);
            if (results != 0) failures.fetch_add(1);
        });
    }
    while (ready.load() < threads) std::this_thread::yield();
    go.store(true, std::memory_order_release);
    for (std::thread& worker : workers) worker.join();
    if (failures.load() != 0) {
        fprintf(stderr, "a turned-away call did not return 0\n");
        exit(3);
    }
    double sum = 0;
    for (double value : perCall) sum += value;
    return sum / threads;
}

struct Figure {
    double best;
    double median;
};

template <uint32_t (*Call)()>
Figure Measure(int threads, int rounds, double roundMs) {
    // A short first round finds the number of calls that fills a round.
    const long probeCalls = 2000;
    double probe = Round<Call>(threads, probeCalls);
    long calls = static_cast<long>(roundMs * 1e6 / std::max(probe, 0.1));
    calls = std::max(probeCalls, std::min(calls, 20000000L));
    std::vector<double> figures;
    for (int r = 0; r < rounds; ++r) figures.push_back(Round<Call>(threads, calls));
    std::sort(figures.begin(), figures.end());
    return {figures.front(), figures[figures.size() / 2]};
}

// --child <folder> <way> <modules> <rounds> <round-ms>: registers the target
// first and modules - 1 others (Enable=no), then prints the row of one way
// and module count. The floor's row leaves its one-thread and all-cores
// figures in the folder for the rows after it.
int Child(const std::string& folder, int way, int modules, int rounds, double roundMs) {
    bool floor = way == kFloorWay;
    if (kWays[way].settings != nullptr && Init(kTarget, IniPath(folder, kWays[way].name)) != 0) {
        fprintf(stderr, "the target module did not start\n");
        return 2;
    }
    std::string others = IniPath(folder, "others");
    for (int m = 1; m < modules; ++m) {
        char name[32];
        snprintf(name, sizeof name, "bench_module_%04d", m);
        if (Init(name, others) != 0) {
            fprintf(stderr, "module %s did not start\n", name);
            return 2;
        }
    }
    std::vector<int> counts = ThreadCounts();
    std::vector<Figure> figures;
    for (int threads : counts) {
        figures.push_back(floor ? Measure<Floor>(threads, rounds, roundMs)
                                : Measure<TurnedAway>(threads, rounds, roundMs));
    }

    printf("%-12s %5d ", kWays[way].name, modules);
    double single = figures.front().best;
    double atCores = single;
    for (size_t i = 0; i < counts.size(); ++i) {
        printf(" %7.1f [%7.1f]", figures[i].best, figures[i].median);
        if (counts[i] == Cores()) atCores = figures[i].best;
    }
    double ratioScaling = atCores / single;
    std::string floorFile = InFolder(folder, "floor.txt");
    if (floor) {
        WriteWholeFile(floorFile, std::to_string(single) + " " + std::to_string(atCores));
        printf("  %5.2f %-4s %5.2f %-4s", 1.0, "", ratioScaling,
               ratioScaling <= kTargetScaling ? "ok" : "MISS");
    } else {
        double floorSingle = 0;
        double floorAtCores = 0;
        if (sscanf(ReadWholeFile(floorFile).c_str(), "%lf %lf", &floorSingle, &floorAtCores) ==
                2 &&
            floorSingle > 0) {
            double ratio = single / floorSingle;
            printf("  %5.2f %-4s %5.2f %-4s", ratio, ratio <= kTargetFloorRatio ? "ok" : "MISS",
                   ratioScaling, ratioScaling <= kTargetScaling ? "ok" : "MISS");
        }
    }
    printf("\n");
    fflush(stdout);
    return 0;
}

int Parent(int rounds, double roundMs) {
    TempFolder folder;
    for (const Way& way : kWays) {
        if (way.settings != nullptr) WriteIni(folder.Path(), way.name, way.settings);
    }
    WriteIni(folder.Path(), "others", "Enable=no\n");

    char own[1024];
    std::string self(own, PlatformExecutablePath(own, sizeof own));
    std::vector<int> counts = ThreadCounts();
    printf("SLOTLOG_COMMENT turned away, ns per call per thread: best of %d rounds [median]\n",
           rounds);
    printf("floor: the same call site calling an empty export with fnLOGComment's signature\n");
    printf("target: T1 <= %.1fx the floor's T1 (/floor), and at %d threads (the cores, up to 16)"
           " <= %.1fx 1 thread (T%d/T1)\n\n",
           kTargetFloorRatio, Cores(), kTargetScaling, Cores());
    std::string scaling = "T" + std::to_string(Cores()) + "/T1";
    printf("%-12s %5s ", "way", "M");
    for (int threads : counts) printf(" %17s", ("T=" + std::to_string(threads)).c_str());
    printf("  %-10s %-10s\n", "/floor", scaling.c_str());
    fflush(stdout);

    int failed = 0;
    for (int way = 0; way < static_cast<int>(sizeof kWays / sizeof kWays[0]); ++way) {
        for (int modules : kModuleCounts) {
            if (way == kFloorWay && modules > 1) break;  // one floor
            ChildProcess child;
            if (!child.Start(self, {"--child", folder.Path(), std::to_string(way),
                                    std::to_string(modules), std::to_string(rounds),
                                    std::to_string(roundMs)}) ||
                child.Wait() != 0) {
                fprintf(stderr, "the run for %s with %d modules failed\n", kWays[way].name,
                        modules);
                ++failed;
            }
        }
    }
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && strcmp(argv[1], "--child") == 0) {
        return Child(argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atof(argv[6]));
    }
    int rounds = 7;
    double roundMs = 40;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, atoi(argv[i + 1]));
        if (strcmp(argv[i], "--round-ms") == 0) roundMs = std::max(1.0, atof(argv[i + 1]));
    }
    return Parent(rounds, roundMs);
}
