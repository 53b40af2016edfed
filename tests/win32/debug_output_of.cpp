// Runs a program and shows what it sends to the debugger output, for checks
// of programs that cannot watch it themselves (the MSVC-style consumers):
//
//   debug_output_of <program> [arguments...]
//
// The program's own output passes through; every string that any process
// sends to the debugger output while it runs follows on a line of its own,
// behind "debugger output: ", its line feeds shown as \n. The exit code is
// the program's, 125 when it could not be started or the channel could not
// be bound.
#include <stdio.h>

#include <string>
#include <vector>

#include "support/debug_capture.h"
#include "support/process.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: debug_output_of <program> [arguments...]\n");
        return 125;
    }
    DebugCapture capture(DebugCapture::kEverySender);
    if (!capture.Active()) {
        fprintf(stderr, "debug_output_of: the debugger output channel cannot be bound\n");
        return 125;
    }
    ChildProcess child;
    if (!child.Start(argv[1], std::vector<std::string>(argv + 2, argv + argc))) {
        fprintf(stderr, "debug_output_of: cannot start %s\n", argv[1]);
        return 125;
    }
    int code = child.Wait();
    fflush(stdout);
    for (const std::string& text : capture.Strings()) {
        std::string shown;
        for (char c : text) {
            if (c == '\n') {
                shown += "\\n";
            } else {
                shown += c;
            }
        }
        printf("debugger output: %s\n", shown.c_str());
    }
    return code;
}
