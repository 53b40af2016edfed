// slotlog tail [-n N] [-f] FILE: the last entries, and with -f every entry
// written from then on, once and in order, as the ring moves.
#include <CLI/CLI.hpp>
#include <memory>

#include "command.h"
#include "entry_input.h"
#include "follow_sink.h"

namespace {

struct TailOptions {
    std::string file;
    uint32_t lines = 10;
    bool follow = false;
    uint32_t intervalMs = 200;
    FormOptions form;
};

int RunTail(const TailOptions& options) {
    Output out;
    PrintingSink printing(&out, FormOf(options.form), options.form.raw, options.file);
    LogFollowSink sink = printing.Bind();
    FollowBuffers buffers;
    LogFollowState state;
    uint32_t result = LogFollowStart(&state, options.file.c_str(), options.lines, &buffers.view,
                                     &sink, !options.follow);
    if (result != LOG_READ_OK) {
        ReportOpenFailure(options.file, result);
        return kExitTrouble;
    }
    out.Flush();
    if (!options.follow) return out.Failed() ? kExitTrouble : kExitOk;
    // Each entry goes out as soon as it is printed; between looks the
    // follower sleeps.
    out.SetFlushEachEntry(true);
    while (!out.Failed()) {
        PlatformSleep(options.intervalMs);
        LogFollowPoll(&state, options.file.c_str(), &buffers.view, &sink, 0);
        out.Flush();
    }
    return kExitTrouble;
}

}  // namespace

CommandRun AddTailCommand(CLI::App* app) {
    auto options = std::make_shared<TailOptions>();
    CLI::App* command =
        app->add_subcommand("tail", "The last entries of a log file; with -f, follow it");
    command->add_option("FILE", options->file, "Log file")->required();
    command->add_option("-n,--lines", options->lines, "How many entries (default 10)")
        ->check(CLI::Range(0u, 0x7FFFFFFFu));
    command->add_flag("-f,--follow", options->follow,
                      "Go on printing each entry as it is written, also while the ring wraps; "
                      "say when lines were lost to the ring or the file was started afresh");
    command->add_option("--interval", options->intervalMs,
                        "Milliseconds between two looks at the file when following "
                        "(default 200)")
        ->check(CLI::Range(1u, 60000u));
    AddFormOptions(command, &options->form, false);
    return [options] { return RunTail(*options); };
}
