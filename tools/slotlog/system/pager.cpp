#include "system/pager.h"

#include <stdlib.h>

#include <string>

#include "system/terminal.h"

#if defined(_WIN32)
#define popen _popen
#define pclose _pclose
#endif

Pager::~Pager() {
    if (pipe_ == nullptr) return;
    fflush(pipe_);
    pclose(pipe_);
}

FILE* Pager::Start(bool off) {
    if (off || !StandardOutputIsTerminal()) return stdout;
    const char* command = getenv("SLOTLOG_PAGER");
    if (command == nullptr) command = getenv("PAGER");
    if (command == nullptr) {
#if defined(_WIN32)
        return stdout;  // no pager is known to be there
#else
        command = "less";
        if (getenv("LESS") == nullptr) setenv("LESS", "FRSXK", 1);
#endif
    }
    std::string name = command;
    if (name.empty() || name == "cat") return stdout;
    fflush(stdout);
    pipe_ = popen(command, "w");
    return pipe_ != nullptr ? pipe_ : stdout;
}
