// The writer processes of the shared block tests. Commands:
//   write <folder> <first> <files> <lines>
//       starts a module for each of the log files <folder>/f<first>.log to
//       f<first + files - 1>.log and writes <lines> comments into each, in
//       turn; exit code: the number of failed calls (at most 100).
//   keep <log> <ready> <stop>
//       starts a module on <log> and writes comments until <stop> exists
//       (or for 2 minutes); creates <ready> after its first. Exit code: the
//       number of failed calls (at most 100).
//   start <folder>
//       starts a module that is switched off (nothing is written), as any
//       process of the user may.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/platform.h"
#include "slotlog.h"

namespace {

bool WriteIni(const std::string& path, const std::string& lines) {
    FILE* out = fopen(path.c_str(), "w");
    if (out == nullptr) return false;
    fprintf(out, "[LOGInitSettings]\n%s", lines.c_str());
    return fclose(out) == 0;
}

uint32_t Start(const std::string& module, const std::string& ini) {
    return fnLOGInit(module.c_str(), 260, __FILE__, sizeof __FILE__, __LINE__, ini.c_str(), 1024);
}

uint32_t Comment(const std::string& module, int number) {
    std::string text = "line " + std::to_string(number);
    return fnLOGComment(module.c_str(), 260, __FILE__, sizeof __FILE__, __LINE__, text.c_str(),
                        260);
}

int Write(const std::string& folder, int first, int files, int lines) {
    int failed = 0;
    for (int f = first; f < first + files; ++f) {
        std::string ini = folder + "/f" + std::to_string(f) + ".ini";
        if (!WriteIni(ini, "Enable=yes\nUseOutputDebug=no\nFile=" + folder + "/f" +
                               std::to_string(f) + ".log\n") ||
            Start("block" + std::to_string(f), ini) != 0) {
            ++failed;
        }
    }
    for (int n = 0; n < lines; ++n) {
        for (int f = first; f < first + files; ++f) {
            failed += Comment("block" + std::to_string(f), n) != 0;
        }
    }
    return failed < 100 ? failed : 100;
}

int Keep(const std::string& log, const std::string& ready, const std::string& stop) {
    std::string ini = log + ".ini";
    if (!WriteIni(ini, "Enable=yes\nUseOutputDebug=no\nFile=" + log + "\n") ||
        Start("keeper", ini) != 0) {
        return 100;
    }
    int failed = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (int n = 0; access(stop.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < until;
         ++n) {
        failed += Comment("keeper", n) != 0;
        if (n == 0) WriteIni(ready, "");
        usleep(2000);
    }
    return failed < 100 ? failed : 100;
}

int StartSwitchedOff(const std::string& folder) {
    std::string ini = folder + "/off.ini";
    if (!WriteIni(ini, "Enable=no\n")) return 2;
    return Start("switched_off", ini) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    LibraryLoad(PlatformOwnInstance());
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "write" && argc == 6) {
        return Write(argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    }
    if (command == "keep" && argc == 5) return Keep(argv[2], argv[3], argv[4]);
    if (command == "start" && argc == 3) return StartSwitchedOff(argv[2]);
    fprintf(stderr, "usage: shared_block_helper write|keep|start ...\n");
    return 2;
}
