// A process that sends strings to the debugger output through the real
// library and then ends normally, without another string:
//   missed_at_end_helper <strings> <written> <end>
// Each call for a module that was never started reports one "****LOG
// ERROR" string. Once all are sent it leaves its process id in <written>,
// and it returns from main once <end> exists (or after a minute).
#include <stdio.h>
#include <stdlib.h>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "slotlog.h"

namespace {

unsigned long ProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

void SleepMs(unsigned ms) {
#ifdef _WIN32
    Sleep(ms);
#else
    usleep(ms * 1000);
#endif
}

bool Exists(const std::string& path) {
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    fclose(in);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 64;
    const int strings = atoi(argv[1]);
    const std::string written = argv[2], end = argv[3];
    for (int n = 0; n < strings; ++n) {
        fnLOGComment("never_started", 260, __FILE__, sizeof __FILE__, __LINE__, "lost", 100);
    }
    // Whole before it is there: made beside it, then renamed.
    const std::string making = written + ".new";
    FILE* out = fopen(making.c_str(), "w");
    if (out == nullptr) return 2;
    fprintf(out, "%lu\n", ProcessId());
    if (fclose(out) != 0 || rename(making.c_str(), written.c_str()) != 0) return 2;
    for (int waited = 0; !Exists(end) && waited < 60000; waited += 5) SleepMs(5);
    return 0;
}
