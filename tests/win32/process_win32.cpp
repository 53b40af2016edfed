#include <windows.h>

#include "support/process.h"

namespace {

// One argument as the C runtime splits a command line.
void AppendQuoted(std::string& line, const std::string& argument) {
    line += '"';
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

}  // namespace

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
    std::string line;
    AppendQuoted(line, program);
    for (const std::string& argument : arguments) {
        line += ' ';
        AppendQuoted(line, argument);
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        return false;
    }
    CloseHandle(info.hThread);
    handle_ = reinterpret_cast<intptr_t>(info.hProcess);
    return true;
}

int ChildProcess::Wait() {
    if (handle_ == -1) return -1;
    HANDLE process = reinterpret_cast<HANDLE>(handle_);
    handle_ = -1;
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    BOOL got = GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return got ? static_cast<int>(code) : -1;
}

void ChildProcess::Kill() {
    if (handle_ != -1) TerminateProcess(reinterpret_cast<HANDLE>(handle_), 1);
}
