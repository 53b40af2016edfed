#include "command_run.h"

#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "support/test_environment.h"

namespace {

bool WaitForText(const std::string& path, const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (ReadWholeFile(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int g_outputs = 0;

// A fresh name for a child's output file, in a folder of this test
// program's own: a process ID does not tell test programs apart, since Wine
// sessions side by side hand out the same ones.
std::string OutputFile(const char* kind) {
    static TempFolder outputs;
    return outputs.File("command-" + std::to_string(++g_outputs) + "." + kind);
}

}  // namespace

std::string TestFolder() {
    std::string helper = HelperProgramPath("x");
    return helper.substr(0, helper.rfind(PlatformPathSeparator()) + 1);
}

std::string SlotlogPath() { return HelperProgramPath("slotlog"); }

std::string Fixtures() { return TestFolder() + "fixtures"; }

std::string Golden(const std::string& name) {
    return ReadWholeFile(TestFolder() + "golden" + PlatformPathSeparator() + name);
}

CommandResult RunSlotlog(const std::vector<std::string>& arguments, const std::string& folder,
                         const std::string& input) {
    CommandResult result;
    // As a shell hands them on: on Windows in UTF-16.
    ChildOptions options{OutputFile("out"), OutputFile("err"), folder, input, true};
    ChildProcess child;
    if (!child.Start(SlotlogPath(), arguments, options)) return result;
    result.code = child.Wait();
    result.out = ReadWholeFile(options.output);
    result.err = ReadWholeFile(options.error);
    std::remove(options.output.c_str());
    std::remove(options.error.c_str());
    return result;
}

RunningCommand::RunningCommand(const std::vector<std::string>& arguments,
                               const std::string& folder)
    : out_(OutputFile("out")), err_(OutputFile("err")) {
    started_ = child_.Start(SlotlogPath(), arguments, ChildOptions{out_, err_, folder, "", true});
}

RunningCommand::~RunningCommand() {
    Stop();
    std::remove(out_.c_str());
    std::remove(err_.c_str());
}

std::string RunningCommand::Out() const { return ReadWholeFile(out_); }
std::string RunningCommand::Err() const { return ReadWholeFile(err_); }
bool RunningCommand::WaitForOut(const std::string& text) const { return WaitForText(out_, text); }
bool RunningCommand::WaitForErr(const std::string& text) const { return WaitForText(err_, text); }

void RunningCommand::Stop() {
    if (started_) child_.Kill();
    started_ = false;
}
