// An interpreter-shaped program: its own 48 functions and those of two
// shared libraries, three modules, called in turn in a hot loop.
//
//   interp_<variant> <INI file or -> <figure file> <rounds>
//
// Writes the best of the rounds' nanoseconds per function call into the
// figure file.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>

#include "interp_functions.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s <ini or -> <figure file> <rounds>\n", argv[0]);
        return 2;
    }
    const char* ini = argv[1][0] == '-' ? nullptr : argv[1];
    const InterpFunction* modules[] = {interp_main_part(ini), interp_part_a(ini),
                                       interp_part_b(ini)};
    InterpFunction functions[3 * INTERP_MODULE_FUNCTIONS];
    int count = 0;
    for (int f = 0; f < INTERP_MODULE_FUNCTIONS; ++f) {
        for (const InterpFunction* module : modules) functions[count++] = module[f];
    }
    InterpState state = {};
    const long sweeps = 20000;
    double best = 1e30;
    int rounds = std::max(1, atoi(argv[3]));
    int value = 1;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (long sweep = 0; sweep < sweeps; ++sweep) {
            for (int f = 0; f < count; ++f) value = functions[f](&state, value);
        }
        auto end = std::chrono::steady_clock::now();
        double ns = std::chrono::duration<double, std::nano>(end - start).count() /
                    (static_cast<double>(sweeps) * count);
        best = std::min(best, ns);
    }
    FILE* out = fopen(argv[2], "w");
    if (out == nullptr) return 1;
    fprintf(out, "%.4f %d\n", best, value);
    fclose(out);
    return 0;
}
