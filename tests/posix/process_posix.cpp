/*
 * Launches a child program with posix_spawn, optionally redirecting its streams and changing its
 * folder, and collects its exit code. Start stores the process id in handle_, and Wait takes it
 * out again and reaps the child; Kill goes through Wait too, so no zombie stays behind.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/process.h"

extern char** environ;

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const ChildOptions& options) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int flags = O_WRONLY | O_CREAT | O_TRUNC;
    if (!options.output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, options.output.c_str(), flags, 0644);
    }
    if (!options.error.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, options.error.c_str(), flags, 0644);
    }
    if (!options.folder.empty()) {
        // File actions run in the order added, so relative output and error paths still resolve
        // against the parent's folder.
        posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    }
    int input[2] = {-1, -1};
    if (!options.input.empty()) {
        // A child that ends before reading all of it must not end the test.
        signal(SIGPIPE, SIG_IGN);
        if (pipe(input) != 0) return false;
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_addclose(&actions, input[0]);
        // If the child kept this write end, its standard input would never reach end of file.
        posix_spawn_file_actions_addclose(&actions, input[1]);
    }
    pid_t pid = -1;
    int result = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (input[0] != -1) {
        // With no reader left in the parent, writing to an ended child fails instead of blocking
        // on a full pipe.
        close(input[0]);
        const char* at = options.input.data();
        size_t left = result == 0 ? options.input.size() : 0;
        // Start returns only once the child has taken all input beyond what the pipe buffers.
        while (left > 0) {
            ssize_t put = write(input[1], at, left);
            if (put <= 0) break;
            at += put;
            left -= static_cast<size_t>(put);
        }
        close(input[1]);
    }
    if (result != 0) return false;
    handle_ = pid;
    return true;
}

void ChildProcess::Kill() {
    if (handle_ != -1) kill(static_cast<pid_t>(handle_), SIGKILL);
    Wait();
}

int ChildProcess::Wait() {
    if (handle_ == -1) return -1;
    int status = 0;
    pid_t pid = static_cast<pid_t>(handle_);
    // Cleared first, so a second Wait returns -1 and a later Kill signals nothing.
    handle_ = -1;
    while (waitpid(pid, &status, 0) < 0) {
    }
    // An exit with 3 gives 3; death by a signal, as after Kill, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
