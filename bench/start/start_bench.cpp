// What a process start costs with slotlog: the start and end of a program
// that returns at once (the floor), of the same importing the library (a
// query, nothing else), of a small program that starts logging with
// Enable=no and logs a few entries, and of that program with slotlog
// compiled out (uninstrumented); on Windows also of a program that imports
// USER32.dll for one LoadStringA, what a USER32 import costs on its own.
// Prints the median milliseconds of each and its ratios to the floor and to
// the uninstrumented program.
//
//   start_bench [--rounds N]
//
// A round starts each program once, in an order that turns from round to
// round, so that every program meets the machine's moods alike; 40 rounds
// by default.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/process.h"
#include "support/test_environment.h"

namespace {

struct Program {
    const char* name;
    const char* file;  // beside this one, without its extension
    bool logs;         // takes the INI file's path as its argument
};

const Program kPrograms[] = {
    {"empty program", "start_empty", false},
    {"uninstrumented", "start_plain", true},
    {"imports slotlog", "start_linked", false},
    {"Enable=no", "start_instrumented", true},
#if defined(_WIN32)
    {"imports USER32", "start_user32", false},
#endif
};
const size_t kCount = sizeof kPrograms / sizeof kPrograms[0];

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 40;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, atoi(argv[i + 1]));
    }
    TempFolder folder;
    std::string ini = folder.File("start.ini");
    WriteWholeFile(ini, "[LOGInitSettings]\nEnable=no\nFile=" + folder.File("start.log") + "\n");
    char own[1024];
    std::filesystem::path self(std::string(own, PlatformExecutablePath(own, sizeof own)));
    std::string extension = self.extension().string();

    std::vector<std::vector<double>> times(kCount);
    for (int round = -1; round < rounds; ++round) {  // round -1 warms the caches
        for (size_t turn = 0; turn < kCount; ++turn) {
            size_t p = (turn + static_cast<size_t>(round + 1)) % kCount;
            std::string program = (self.parent_path() / (std::string(kPrograms[p].file) + extension)).string();
            std::vector<std::string> arguments;
            if (kPrograms[p].logs) arguments.push_back(ini);
            auto started = std::chrono::steady_clock::now();
            ChildProcess child;
            if (!child.Start(program, arguments) || child.Wait() != 0) {
                fprintf(stderr, "%s did not run\n", program.c_str());
                return 1;
            }
            std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
            if (round >= 0) times[p].push_back(took.count());
        }
    }
    if (FileExists(folder.File("start.log"))) {
        fprintf(stderr, "Enable=no made a log file\n");
        return 1;
    }
    std::vector<double> median(kCount);
    for (size_t p = 0; p < kCount; ++p) median[p] = Median(times[p]);
    printf("process start and end, median of %d rounds\n\n", rounds);
    printf("%-16s %9s %10s %16s\n", "program", "ms", "/empty", "/uninstrumented");
    for (size_t p = 0; p < kCount; ++p) {
        printf("%-16s %9.2f %10.2f %16.2f\n", kPrograms[p].name, median[p], median[p] / median[0],
               median[p] / median[1]);
    }
    return 0;
}
