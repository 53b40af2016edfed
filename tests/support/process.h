// Helper processes for tests that need more than one process: a test starts
// copies of a helper program that is built beside it.
#ifndef SLOTLOG_TESTS_PROCESS_H
#define SLOTLOG_TESTS_PROCESS_H

#include <stdint.h>

#include <string>
#include <vector>

// Where a child's standard output and error go (files, made afresh; empty:
// the test's own), the folder it starts in (empty: the test's) and the
// bytes it reads on its standard input, through a pipe (empty: the test's
// own standard input). With `utf8` the program, its arguments and the folder
// are UTF-8, handed on in UTF-16 on Windows (for the slotlog command, which
// reads them so); otherwise ANSI there. Elsewhere they are bytes either way.
struct ChildOptions {
    std::string output;
    std::string error;
    std::string folder;
    std::string input;
    bool utf8 = false;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // waits for a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept;

    // Starts `program` with `arguments`; false when it could not be started.
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const ChildOptions& options = ChildOptions());
    // Waits for the end; its exit code, or -1 when it never ran or ended
    // abnormally.
    int Wait();
    // Ends the child at once, wherever it is (SIGKILL, TerminateProcess),
    // and reaps it; a later Wait() gives -1.
    void Kill();

private:
    intptr_t handle_ = -1;
};

// The path of the helper program `name` in the running test program's own
// folder (with the test program's extension, e.g. ".exe").
std::string HelperProgramPath(const std::string& name);

#endif  // SLOTLOG_TESTS_PROCESS_H
