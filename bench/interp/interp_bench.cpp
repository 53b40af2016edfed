// The interpreter-shaped benchmark: an executable and two shared libraries,
// three modules, 144 small functions each entered with SLOTLOG_ENTER(),
// called in a hot loop. Runs the program uninstrumented (the floor), with
// every switch off (LogParams, LogComments, LogVariables off and a
// FilterFunctions pattern that matches no function), with Enable=no, and
// compiled with SLOTLOG_DISABLE, each in turn, and prints nanoseconds per
// function call and the ratio to the floor beside the targets: every switch
// off at most 1.3, Enable=no at most 1.2, SLOTLOG_DISABLE 1.0 (within 5 %).
//
//   interp_bench [--repeat N] [--rounds N]
//
// Each program runs N times (5), the runs of the variants interleaved; each
// figure is the best of them.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/process.h"
#include "support/test_environment.h"

namespace {

struct Variant {
    const char* name;
    const char* program;   // beside this one
    const char* settings;  // INI lines besides File; null: no INI
    double target;         // the most ratio to the floor
};

const Variant kVariants[] = {
    {"uninstrumented", "interp_plain", nullptr, 1.0},
    {"every switch off", "interp_slotlog",
     "Enable=yes\nLogParams=no\nLogComments=no\nLogVariables=no\nFilterFunctions=never*\n", 1.3},
    {"Enable=no", "interp_slotlog", "Enable=no\n", 1.2},
    {"SLOTLOG_DISABLE", "interp_disabled", nullptr, 1.05},
};

}  // namespace

int main(int argc, char** argv) {
    int repeat = 5;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, atoi(argv[i + 1]));
        if (strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, atoi(argv[i + 1]));
    }
    TempFolder folder;
    char own[1024];
    std::filesystem::path self(std::string(own, PlatformExecutablePath(own, sizeof own)));
    std::string extension = self.extension().string();
    std::vector<std::string> inis;
    for (const Variant& variant : kVariants) {
        std::string ini = "-";
        if (variant.settings != nullptr) {
            ini = folder.File(std::string(variant.program) + std::to_string(inis.size()) + ".ini");
            WriteWholeFile(ini, std::string("[LOGInitSettings]\n") + variant.settings +
                                    "File=" + folder.File("interp.log") +
                                    "\nUseOutputDebug=no\n");
        }
        inis.push_back(ini);
    }
    const size_t count = sizeof kVariants / sizeof kVariants[0];
    std::vector<double> best(count, 1e30);
    for (int run = 0; run < repeat; ++run) {
        for (size_t v = 0; v < count; ++v) {
            std::string program =
                (self.parent_path() / (std::string(kVariants[v].program) + extension)).string();
            std::string figure = folder.File("figure.txt");
            ChildProcess child;
            if (!child.Start(program, {inis[v], figure, std::to_string(rounds)}) ||
                child.Wait() != 0) {
                fprintf(stderr, "%s did not run\n", program.c_str());
                return 1;
            }
            double ns = 0;
            if (sscanf(ReadWholeFile(figure).c_str(), "%lf", &ns) == 1) {
                best[v] = std::min(best[v], ns);
            }
        }
    }
    printf("144 functions in 3 modules, ns per function call: best of %d runs\n\n", repeat);
    printf("%-18s %8s %8s %8s\n", "variant", "ns", "ratio", "target");
    for (size_t v = 0; v < count; ++v) {
        double ratio = best[v] / best[0];
        printf("%-18s %8.2f %8.2f %7.2f %s\n", kVariants[v].name, best[v], ratio,
               kVariants[v].target, ratio <= kVariants[v].target ? "ok" : "MISS");
    }
    return 0;
}
