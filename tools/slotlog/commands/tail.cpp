// slotlog tail [-n N] [-f] FILE: the last entries, and with -f every entry
// written from then on, once and in order, as the ring moves. Entries go
// to standard output (as lines, --entries or --json) or, with --syslog, to
// a log collector; --state keeps the follower's place in a file.
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <memory>

#include "command.h"
#include "input/entry_input.h"
#include "output/escape.h"
#include "ship/follow_sink.h"
#include "ship/follow_state.h"
#include "system/net.h"
#include "ship/ship_syslog.h"
#include "system/stop_signal.h"

namespace {

const uint32_t kSleepStepMs = 100;  // how soon a pause between looks ends on a stop

struct TailOptions {
    std::string file;
    uint32_t lines = 10;
    bool follow = false;
    uint32_t intervalMs = 200;
    FormOptions form;
    std::string syslog;
    std::string facility = "user";
    std::string hostname;
    std::string state;
};

void SleepUnlessStopped(uint32_t milliseconds) {
    for (uint32_t slept = 0; slept < milliseconds && !StopRequested(); slept += kSleepStepMs) {
        uint32_t left = milliseconds - slept;
        PlatformSleep(left < kSleepStepMs ? left : kSleepStepMs);
    }
}

// The first look: after the saved place when there is one, else the last
// entries.
uint32_t FirstLook(const TailOptions& options, StateLoad load, LogFollowState* state,
                   const FollowBuffers& buffers, const LogFollowSink* sink) {
    if (load != StateLoad::Loaded) {
        return LogFollowStart(state, options.file.c_str(), options.lines, &buffers.view, sink,
                              !options.follow);
    }
    fprintf(stderr, "slotlog tail: going on after the last entry delivered (%s)\n",
            ShownText(options.state).c_str());
    for (;;) {
        uint32_t result =
            LogFollowPoll(state, options.file.c_str(), &buffers.view, sink, !options.follow);
        if (result != LOG_READ_BUSY || StopRequested()) return result;
        SleepUnlessStopped(options.intervalMs);
    }
}

int RunTail(const TailOptions& options) {
    Output out;
    std::unique_ptr<FollowSink> delivering;
    std::unique_ptr<SyslogSender> sender;
    if (!options.syslog.empty()) {
        SyslogTarget target;
        SyslogSinkOptions sinkOptions;
        std::string error;
        ParseSyslogTarget(options.syslog, &target, &error);  // checked with the arguments
        ParseSyslogFacility(options.facility, &sinkOptions.facility);
        if (!NetStart(&error)) {
            fprintf(stderr, "slotlog tail: %s\n", error.c_str());
            return kExitTrouble;
        }
        sinkOptions.hostname = options.hostname;
        sinkOptions.file = options.file;
        sender.reset(new SyslogSender(target));
        sender->SetStopFlag(StopFlag());
        delivering.reset(new SyslogSink(sender.get(), sinkOptions));
    } else {
        delivering.reset(
            new PrintingSink(&out, FormOf(options.form), options.form.raw, options.file));
    }

    LogFollowState state;
    FollowSink* sink = delivering.get();
    std::unique_ptr<StateKeeper> keeper;
    StateLoad load = StateLoad::Missing;
    if (!options.state.empty()) {
        std::string error;
        load = LoadFollowState(options.state, options.file, &state, &error);
        if (load == StateLoad::Failed) {
            // The message names the files: escaped as cat escapes text.
            fprintf(stderr, "slotlog tail: %s\n", ShownText(error).c_str());
            return kExitTrouble;
        }
        keeper.reset(new StateKeeper(sink, &state, options.state, options.file));
        sink = keeper.get();
    }
    // Saved after every look: the whole state when the look ran to its end,
    // else up to the last entry that went out.
    auto save = [&]() {
        std::string error;
        if (keeper && !keeper->Save(delivering->Delivered(), &error)) {
            fprintf(stderr, "slotlog tail: cannot save the state: %s\n", ShownText(error).c_str());
            return false;
        }
        return true;
    };

    if (options.follow || sender) {
        CatchStopSignals();
    }
    LogFollowSink bound = sink->Bind();
    FollowBuffers buffers;
    uint32_t result = FirstLook(options, load, &state, buffers, &bound);
    out.Flush();
    if (result != LOG_READ_OK && result != LOG_READ_BUSY) {
        ReportOpenFailure(options.file, result);
        return kExitTrouble;
    }
    if (!save()) return kExitTrouble;
    if (!options.follow) return out.Failed() ? kExitTrouble : kExitOk;
    // Each entry goes out as soon as it is printed; between looks the
    // follower sleeps.
    out.SetFlushEachEntry(true);
    while (!out.Failed() && !StopRequested()) {
        SleepUnlessStopped(options.intervalMs);
        if (StopRequested()) break;
        LogFollowPoll(&state, options.file.c_str(), &buffers.view, &bound, 0);
        out.Flush();
        if (!save()) return kExitTrouble;
    }
    return out.Failed() ? kExitTrouble : kExitOk;
}

std::string CheckTarget(const std::string& text) {
    SyslogTarget target;
    std::string error;
    return ParseSyslogTarget(text, &target, &error) ? std::string() : text + ": " + error;
}

std::string CheckFacility(const std::string& text) {
    uint32_t facility;
    return ParseSyslogFacility(text, &facility)
               ? std::string()
               : text + " is no facility (kern, user, daemon, local0 to local7, ... or 0 to 23)";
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
    AddFormOptions(command, &options->form, true);
    CLI::Option* syslog =
        command
            ->add_option("--syslog", options->syslog,
                         "Send each entry to a log collector instead of printing it, as an "
                         "RFC 5424 message: HOST:PORT or tcp://HOST:PORT over TCP (octet-counted "
                         "frames; reconnects when the collector restarts), udp://HOST:PORT over "
                         "UDP; the port defaults to 514")
            ->check(CheckTarget)
            ->excludes("--entries")
            ->excludes("--json")
            ->excludes("--raw");
    command
        ->add_option("--facility", options->facility,
                     "The messages' syslog facility: a name (user, daemon, local0 to local7, "
                     "...) or 0 to 23 (default user)")
        ->check(CheckFacility)
        ->needs(syslog);
    command
        ->add_option("--hostname", options->hostname,
                     "The messages' HOSTNAME (default: this machine's name)")
        ->needs(syslog);
    command->add_option("--state", options->state,
                        "Keep the follower's place in this file: started again, it goes on "
                        "after the last entry it delivered (and says how many lines were "
                        "overwritten meanwhile); -n counts only while that file does not exist yet");
    return [options] { return RunTail(*options); };
}
