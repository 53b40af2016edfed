// What a debugger output viewer costs the writers: P processes of T threads
// each write L mirrored comments into one log file (UseOutputDebug on) with
// no viewer, with a viewer that reads as fast as it can, and with one that
// takes `slow-ms` per string. Prints, over R rounds, the median of the
// processes' median call times, the highest of their 90th percentiles and
// the longest call, with the ratio of each to the run without a viewer, and
// what reached the viewer: strings received, and the strings its senders
// reported missed (a sender tells its drops with its next string that gets
// through, so drops after a writer's last such string are not among them).
//
//   viewer_bench [--processes P] [--threads T] [--lines L] [--slow-ms MS]
//                [--rounds R]
//
// The writers are copies of this program, started with --writer.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_monitor.h"
#include "platform/platform.h"
#include "slotlog.h"
#include "support/process.h"
#include "support/test_environment.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Shape {
    int processes = 4;
    int threads = 8;
    int lines = 20;
    int slowMs = 20;
    int rounds = 3;
};

// `name` in `folder`, joined by the platform's separator.
std::string In(const std::string& folder, const std::string& name) {
#ifdef _WIN32
    return folder + "\\" + name;
#else
    return folder + "/" + name;
#endif
}

void WaitFor(const std::string& path) {
    for (int tries = 0; tries < 60000 && !FileExists(path); ++tries) PlatformSleep(1);
}

// --writer <folder> <index> <threads> <lines>: starts its module, says it is
// ready, waits for "go", writes, and leaves each call's time (microseconds)
// in times<index>.txt.
int Writer(const std::string& folder, int index, int threads, int lines) {
    LibraryLoad(PlatformOwnInstance());
    std::string module = "viewer_bench_" + std::to_string(index);
    std::string ini = In(folder, "writer.ini");
    if (fnLOGInit(module.c_str(), 260, __FILE__, 260, __LINE__, ini.c_str(), 1024) != 0) {
        return 2;
    }
    WriteWholeFile(In(folder, "ready" + std::to_string(index)), "");
    WaitFor(In(folder, "go"));
    std::vector<std::vector<long long>> times(static_cast<size_t>(threads));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int n = 0; n < lines; ++n) {
                std::string text = "bench " + std::to_string(t) + " " + std::to_string(n);
                Clock::time_point start = Clock::now();
                fnLOGComment(module.c_str(), 260, __FILE__, 260, __LINE__, text.c_str(), 1024);
                times[t].push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                                       Clock::now() - start)
                                       .count());
            }
        });
    }
    for (std::thread& thread : pool) thread.join();
    std::string out;
    for (const std::vector<long long>& thread : times) {
        for (long long us : thread) out += std::to_string(us) + "\n";
    }
    WriteWholeFile(In(folder, "times" + std::to_string(index) + ".txt"), out);
    LibraryUnload();
    return 0;
}

// A viewer on the channel while it lives: reads every string, taking
// `perStringMs` over each.
class Viewer {
public:
    explicit Viewer(int perStringMs) : perStringMs_(perStringMs) {
        char error[256];
        if (DebugMonitorOpen(&monitor_, error, sizeof error) != DEBUG_MONITOR_OPENED) {
            fprintf(stderr, "viewer_bench: %s\n", error);
            monitor_ = nullptr;
            return;
        }
        reader_ = std::thread([this] { Read(); });
    }
    ~Viewer() { Stop(); }
    bool Active() const { return monitor_ != nullptr; }
    // Waits until nothing has come for `quietMs`, then lets the channel go.
    void Stop(int quietMs = 0) {
        if (monitor_ == nullptr) return;
        while (quietMs > 0 && MillisecondsSinceLast() < quietMs) PlatformSleep(10);
        stop_.store(true);
        reader_.join();
        DebugMonitorClose(monitor_);
        monitor_ = nullptr;
    }
    long long Received() const { return received_.load(); }
    long long Missed() const { return missed_.load(); }

private:
    void Read() {
        static char data[65536];
        last_.store(PlatformMonotonicMicroseconds());
        while (!stop_.load()) {
            uint32_t sender = 0;
            uint32_t missed = 0;
            long got = DebugMonitorReceive(monitor_, data, sizeof data, &sender, &missed, 20);
            if (got < 0) continue;
            if (got != 0 || missed == 0) received_.fetch_add(1);  // not a count told alone
            missed_.fetch_add(missed);
            if (perStringMs_ > 0) PlatformSleep(static_cast<uint32_t>(perStringMs_));
            last_.store(PlatformMonotonicMicroseconds());
        }
    }
    long long MillisecondsSinceLast() const {
        return static_cast<long long>(PlatformMonotonicMicroseconds() - last_.load()) / 1000;
    }

    int perStringMs_;
    DebugMonitor* monitor_ = nullptr;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> received_{0};
    std::atomic<long long> missed_{0};
    std::atomic<uint64_t> last_{0};
};

long long Percentile(std::vector<long long> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t at = static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

struct Figures {
    double medianMs = 0;  // median over rounds of the processes' median
    double p90Ms = 0;     // highest 90th percentile of a process, median over rounds
    double longestMs = 0;
    long long received = 0;
    long long missed = 0;
    long long strings = 0;
};

// One round: the writers' per-process call times; false when a writer failed.
bool Round(const std::string& self, const Shape& shape, std::vector<std::vector<long long>>* out) {
    TempFolder folder;
    WriteWholeFile(folder.File("writer.ini"), "[LOGInitSettings]\r\nEnable=yes\r\nFile=" +
                                                  folder.File("shared.log") +
                                                  "\r\nUseOutputDebug=yes\r\n");
    std::vector<ChildProcess> children(static_cast<size_t>(shape.processes));
    for (int p = 0; p < shape.processes; ++p) {
        if (!children[p].Start(self, {"--writer", folder.Path(), std::to_string(p),
                                      std::to_string(shape.threads), std::to_string(shape.lines)})) {
            return false;
        }
    }
    for (int p = 0; p < shape.processes; ++p) WaitFor(folder.File("ready" + std::to_string(p)));
    WriteWholeFile(folder.File("go"), "");
    bool ok = true;
    for (int p = 0; p < shape.processes; ++p) {
        ok = children[p].Wait() == 0 && ok;
        std::istringstream times(ReadWholeFile(folder.File("times" + std::to_string(p) + ".txt")));
        std::vector<long long> process;
        for (long long us; times >> us;) process.push_back(us);
        out->push_back(process);
    }
    return ok;
}

Figures Measure(const std::string& self, const Shape& shape, int viewerMs) {
    std::vector<double> medians, p90s;
    Figures figures;
    for (int round = 0; round < shape.rounds; ++round) {
        Viewer* viewer = viewerMs >= 0 ? new Viewer(viewerMs) : nullptr;
        std::vector<std::vector<long long>> processes;
        if (!Round(self, shape, &processes)) fprintf(stderr, "viewer_bench: a writer failed\n");
        std::vector<long long> processMedians;
        long long p90 = 0;
        for (const std::vector<long long>& process : processes) {
            processMedians.push_back(Percentile(process, 0.5));
            p90 = std::max(p90, Percentile(process, 0.9));
            for (long long us : process) {
                figures.longestMs = std::max(figures.longestMs, static_cast<double>(us) / 1000.0);
            }
        }
        medians.push_back(static_cast<double>(Percentile(processMedians, 0.5)) / 1000.0);
        p90s.push_back(static_cast<double>(p90) / 1000.0);
        if (viewer != nullptr) {
            // The strings still queued reach it after the writers ended.
            viewer->Stop(std::max(200, 4 * viewerMs));
            figures.received += viewer->Received();
            figures.missed += viewer->Missed();
            delete viewer;
        }
    }
    std::sort(medians.begin(), medians.end());
    std::sort(p90s.begin(), p90s.end());
    figures.medianMs = medians[medians.size() / 2];
    figures.p90Ms = p90s[p90s.size() / 2];
    return figures;
}

int Parent(const Shape& shape) {
    char own[1024];
    std::string self(own, PlatformExecutablePath(own, sizeof own));
    printf("%d processes x %d threads x %d mirrored comments, %d rounds (median of rounds)\n",
           shape.processes, shape.threads, shape.lines, shape.rounds);
    printf("%-22s %10s %10s %10s %8s %8s %8s %10s %10s\n", "viewer", "median ms", "p90 ms",
           "longest", "/none", "/none", "/none", "received", "missed");
    struct Kind {
        std::string name;
        int perStringMs;  // -1: no viewer
    };
    const Kind kinds[] = {{"none", -1},
                          {"fast", 0},
                          {"slow (" + std::to_string(shape.slowMs) + " ms a string)", shape.slowMs}};
    Figures none;
    for (const Kind& kind : kinds) {
        Figures f = Measure(self, shape, kind.perStringMs);
        if (kind.perStringMs < 0) none = f;
        printf("%-22s %10.2f %10.2f %10.1f %8.2f %8.2f %8.2f", kind.name.c_str(), f.medianMs,
               f.p90Ms, f.longestMs, f.medianMs / std::max(none.medianMs, 0.001),
               f.p90Ms / std::max(none.p90Ms, 0.001), f.longestMs / std::max(none.longestMs, 0.001));
        if (kind.perStringMs >= 0) printf(" %10lld %10lld", f.received, f.missed);
        printf("\n");
        fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && strcmp(argv[1], "--writer") == 0) {
        return Writer(argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    }
    Shape shape;
    for (int i = 1; i + 1 < argc; i += 2) {
        int value = std::max(0, atoi(argv[i + 1]));
        if (strcmp(argv[i], "--processes") == 0) shape.processes = std::max(1, value);
        if (strcmp(argv[i], "--threads") == 0) shape.threads = std::max(1, value);
        if (strcmp(argv[i], "--lines") == 0) shape.lines = std::max(1, value);
        if (strcmp(argv[i], "--slow-ms") == 0) shape.slowMs = value;
        if (strcmp(argv[i], "--rounds") == 0) shape.rounds = std::max(1, value);
    }
    return Parent(shape);
}
