// Running the slotlog command from the tests, and where its samples are.
#ifndef SLOTLOG_TESTS_COMMAND_COMMAND_RUN_H
#define SLOTLOG_TESTS_COMMAND_COMMAND_RUN_H

#include <string>
#include <vector>

#include "support/process.h"

struct CommandResult {
    int code = -1;
    std::string out;
    std::string err;
};

// The folder of the test program, ending in its separator; the command and
// the copies of the sample files and golden outputs stand there.
std::string TestFolder();
std::string SlotlogPath();
std::string Fixtures();  // the sample log files
std::string Golden(const std::string& name);  // a golden output's content

// Runs `slotlog ARGUMENTS` in `folder` to its end, `input` on its standard
// input (through a pipe).
CommandResult RunSlotlog(const std::vector<std::string>& arguments,
                         const std::string& folder = Fixtures(), const std::string& input = "");

// A command left running (a follower, a monitor), its output in files of
// `folder`.
class RunningCommand {
public:
    RunningCommand(const std::vector<std::string>& arguments, const std::string& folder);
    ~RunningCommand();
    bool Started() const { return started_; }
    std::string Out() const;
    std::string Err() const;
    // Waits until standard output (or error) holds `text`, at most a minute.
    bool WaitForOut(const std::string& text) const;
    bool WaitForErr(const std::string& text) const;
    void Stop();

private:
    ChildProcess child_;
    std::string out_;
    std::string err_;
    bool started_ = false;
};

#endif  // SLOTLOG_TESTS_COMMAND_COMMAND_RUN_H
