#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/process.h"

extern char** environ;

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    handle_ = pid;
    return true;
}

int ChildProcess::Wait() {
    if (handle_ == -1) return -1;
    int status = 0;
    pid_t pid = static_cast<pid_t>(handle_);
    handle_ = -1;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::Kill() {
    if (handle_ != -1) kill(static_cast<pid_t>(handle_), SIGKILL);
}
