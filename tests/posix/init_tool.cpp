// Starts the module named on the command line without an INI argument,
// through the shared library, and exits with fnLOGInit's result.
#include "slotlog.h"

int main(int argc, char** argv) {
    if (argc < 2) return 100;
    return static_cast<int>(fnLOGInit(argv[1], 260, "init_tool.cpp", 260, 1, nullptr, 0));
}
