// slotlog tail [-n N|+N] [-f|-F] FILE...: the last entries, and with -f
// every entry written from then on, once and in order, as the ring moves.
// Entries go to standard output (as lines, --entries or --json) or, with
// --syslog, to a log collector; cat's filters choose them; --state keeps the
// follower's place in a file.
#include <ctype.h>
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <memory>

#include "commands/command.h"
#include "input/entry_input.h"
#include "input/time_filter.h"
#include "text/escape.h"
#include "ship/filtering_sink.h"
#include "ship/follow_sink.h"
#include "ship/follow_state.h"
#include "system/durable_file.h"
#include "system/net.h"
#include "ship/ship_syslog.h"
#include "system/file_names.h"
#include "system/stop_signal.h"

namespace {

const uint32_t kSleepStepMs = 100;  // how soon a pause between looks ends on a stop
// After a stop, the receipts for what went out are waited for this long.
const uint32_t kStopSettleMs = 1000;
const uint32_t kAllEntries = 0xFFFFFFFFu;

struct TailOptions {
    std::vector<std::string> files;
    std::string lines = "10";
    bool follow = false;
    bool followName = false;  // -F: also a file that does not exist yet
    uint32_t intervalMs = 200;
    EntryFilterOptions filter;
    FormOptions form;
    std::string syslog;
    std::string facility = "user";
    std::string hostname;
    std::string state;
    TlsOptions tls;
    // Without -f: how long a collector that cannot be reached is tried, and
    // how long the receipts for what went out are waited for.
    uint32_t giveUpSeconds = 10;
};

// -n N: the last N entries; -n +N: from the Nth on, as tail(1) takes it.
struct LineCount {
    uint32_t count = 10;
    bool fromStart = false;
};

LineCount ParseLineCount(const std::string& text) {
    LineCount lines;
    lines.fromStart = !text.empty() && text[0] == '+';
    lines.count = static_cast<uint32_t>(strtoul(text.c_str() + (lines.fromStart ? 1 : 0), nullptr, 10));
    return lines;
}

std::string CheckLineCount(const std::string& text) {
    size_t digits = !text.empty() && text[0] == '+' ? 1 : 0;
    if (text.size() == digits || text.size() - digits > 9 ||
        text.find_first_not_of("0123456789", digits) != std::string::npos) {
        return text + " is no count: give N (the last N entries) or +N (from the Nth on)";
    }
    return std::string();
}

void SleepUnlessStopped(uint32_t milliseconds) {
    for (uint32_t slept = 0; slept < milliseconds && !StopRequested(); slept += kSleepStepMs) {
        uint32_t left = milliseconds - slept;
        PlatformSleep(left < kSleepStepMs ? left : kSleepStepMs);
    }
}

// One file followed, and the sinks its entries pass: the state keeper,
// the filter, the header naming the file, the delivering sink.
struct FollowedFile {
    std::string path;    // as named on the command line
    std::string source;  // what is read: the file, or the copy of a stream
    StreamCopy copy;
    bool stream = false;  // "-" or a pipe: read whole, never followed
    LogFollowState state = {};
    std::unique_ptr<FollowSink> delivering;
    std::unique_ptr<FileHeaderSink> header;
    std::unique_ptr<FilteringSink> filtering;
    std::unique_ptr<StateKeeper> keeper;
    LogFollowSink bound = {};
    bool waiting = false;  // -F: not read yet; looked for at every look
};

// The first look at a file: after the saved place when there is one, else
// the last entries (those that match, when filtered) or from the Nth on.
uint32_t FirstLook(const TailOptions& options, const LineCount& lines, StateLoad load,
                   const EntryFilter& filter, FollowedFile* file, const FollowBuffers& buffers) {
    const char* path = file->source.c_str();
    const uint32_t flush = !options.follow || file->stream;
    if (load == StateLoad::Loaded) {
        fprintf(stderr, "slotlog tail: going on after the last entry delivered (%s)\n",
                ShownText(options.state).c_str());
        for (;;) {
            uint32_t result = LogFollowPoll(&file->state, path, &buffers.view, &file->bound, flush);
            if (result != LOG_READ_BUSY || StopRequested()) return result;
            SleepUnlessStopped(options.intervalMs);
        }
    }
    if (lines.fromStart) {
        file->filtering->Skip(lines.count > 0 ? lines.count - 1 : 0);
        return LogFollowStart(&file->state, path, kAllEntries, &buffers.view, &file->bound, flush);
    }
    if (!filter.Any()) {
        return LogFollowStart(&file->state, path, lines.count, &buffers.view, &file->bound, flush);
    }
    // The last N of those that match: counted in a look of its own first.
    FilteringSink counting(nullptr, &filter);
    LogFollowSink countingBound = counting.Bind();
    LogFollowState scratch;
    uint32_t result = LogFollowStart(&scratch, path, kAllEntries, &buffers.view, &countingBound, 1);
    if (result != LOG_READ_OK) return result;
    file->filtering->Skip(counting.Matched() > lines.count ? counting.Matched() - lines.count : 0);
    return LogFollowStart(&file->state, path, kAllEntries, &buffers.view, &file->bound, flush);
}

// --since and --until counted from the newest entry: of the files as they
// are when tail starts.
void PrepareNewest(const std::vector<std::string>& files, EntryFilter* filter) {
    if (!filter->NeedsNewest()) return;
    int64_t newest = INT64_MIN;
    for (const std::string& path : files) {
        EntryInput input;
        int64_t time;
        if (input.Open(path) == LOG_READ_OK && NewestStampTime(&input, &time) && time > newest) {
            newest = time;
        }
    }
    filter->SetNewest(newest == INT64_MIN ? 0 : newest);
}

int RunTail(const TailOptions& options) {
    EntryFilter filter;
    std::string error;
    if (!filter.Prepare(options.filter, &error)) return UsageError("tail", error);
    if (!options.state.empty() && options.files.size() > 1) {
        return UsageError("tail", "--state keeps the place in one file: give one FILE");
    }
    PrepareNewest(options.files, &filter);
    const LineCount lines = ParseLineCount(options.lines);
    const bool follow = options.follow || options.followName;
    TailOptions effective = options;
    effective.follow = follow;

    Output out;
    std::unique_ptr<SyslogSender> sender;
    SyslogSinkOptions sinkOptions;
    if (!options.syslog.empty()) {
        SyslogTarget target;
        ParseSyslogTarget(options.syslog, &target, &error);  // checked with the arguments
        ParseSyslogFacility(options.facility, &sinkOptions.facility);
        if (!SyslogTargetAvailable(target, &error) || !NetStart(&error)) {
            fprintf(stderr, "slotlog tail: %s\n", error.c_str());
            return kExitTrouble;
        }
        sinkOptions.hostname = options.hostname;
        sender.reset(new SyslogSender(target, options.tls));
        sender->SetStopFlag(StopFlag());
        // Without -f the command is a one-off send, which must end.
        if (!follow) sender->SetPatience(options.giveUpSeconds * 1000);
    }
    const bool headers = options.files.size() > 1 && !sender && !options.form.json;
    const bool colour = !sender && ColourOf(options.form);
    size_t current = static_cast<size_t>(-1);
    std::vector<std::unique_ptr<FollowedFile>> files;
    for (size_t i = 0; i < options.files.size(); ++i) {
        auto file = std::make_unique<FollowedFile>();
        file->path = options.files[i];
        file->source = file->path;
        // Standard input and other streams as cat reads them: copied whole,
        // then read from the copy, which nothing writes to any more. A
        // device (NUL, /dev/null) is no stream: it is refused, as by cat.
        if (file->path == "-" || NamesAStream(file->path)) {
            if (!options.state.empty()) {
                return UsageError("tail", "--state keeps the place in a file, not in a stream");
            }
            if (!file->copy.Make(file->path, &error)) {
                fprintf(stderr, "slotlog: cannot read %s: %s\n", ShownText(file->path).c_str(),
                        error.c_str());
                return kExitTrouble;
            }
            file->source = file->copy.Path();
            file->stream = true;
        }
        if (sender) {
            sinkOptions.file = file->path;
            file->delivering.reset(new SyslogSink(sender.get(), sinkOptions));
        } else {
            auto printing = std::make_unique<PrintingSink>(&out, FormOf(options.form),
                                                           options.form.raw, file->path);
            printing->SetColour(colour);
            file->delivering = std::move(printing);
        }
        FollowSink* sink = file->delivering.get();
        if (headers) {
            file->header.reset(new FileHeaderSink(sink, &out, file->path, i, &current));
            sink = file->header.get();
        }
        file->filtering.reset(new FilteringSink(sink, &filter));
        sink = file->filtering.get();
        if (!options.state.empty()) {
            file->keeper.reset(new StateKeeper(sink, &file->state, options.state, file->path));
            sink = file->keeper.get();
        }
        file->bound = sink->Bind();
        files.push_back(std::move(file));
    }

    StateLoad load = StateLoad::Missing;
    if (!options.state.empty()) {
        load = LoadFollowState(options.state, options.files[0], &files[0]->state, &error);
        if (load == StateLoad::Failed) {
            // The message names the files: escaped as cat escapes text.
            fprintf(stderr, "slotlog tail: %s\n", ShownText(error).c_str());
            return kExitTrouble;
        }
        // Before the first entry goes out: a state that cannot be saved
        // would deliver it again on the next run.
        if (!CanReplaceFile(options.state, &error)) {
            fprintf(stderr, "slotlog tail: cannot save the state: %s\n", ShownText(error).c_str());
            return kExitTrouble;
        }
    }
    // Saved after every look: the whole state when the look ran to its end,
    // else up to the last entry that went out.
    auto save = [&](FollowedFile* file) {
        if (file->keeper && !file->keeper->Save(file->delivering->Delivered(), &error)) {
            fprintf(stderr, "slotlog tail: cannot save the state: %s\n", ShownText(error).c_str());
            return false;
        }
        return true;
    };

    if (follow || sender) {
        CatchStopSignals();
    }
    FollowBuffers buffers;
    int code = kExitOk;
    size_t followed = 0;
    for (auto& file : files) {
        uint32_t result = FirstLook(effective, lines, load, filter, file.get(), buffers);
        out.Flush();
        if (result != LOG_READ_OK && result != LOG_READ_BUSY) {
            if (options.followName) {
                // Waited for: said once, and read whole when it comes.
                file->state = LogFollowState();
                LogFollowPoll(&file->state, file->source.c_str(), &buffers.view, &file->bound, 0);
                out.Flush();
                file->waiting = true;
                ++followed;
                continue;
            }
            ReportOpenFailure(file->path, result);
            code = kExitTrouble;
            file.reset();
            continue;
        }
        if (!file->stream) ++followed;
        if (!save(file.get())) return kExitTrouble;
    }
    // Ends with what the collector confirmed saved.
    auto finish = [&](uint32_t settleMs) {
        if (sender) sender->Settle(settleMs);
        bool saved = true;
        for (auto& file : files) {
            if (file && !save(file.get())) saved = false;
        }
        return out.Failed() || (sender && sender->Failed()) || !saved ? kExitTrouble : code;
    };
    if (!follow || followed == 0) {
        return finish(StopRequested() ? kStopSettleMs : options.giveUpSeconds * 1000);
    }
    // Each entry goes out as soon as it is printed; between looks the
    // follower sleeps.
    out.SetFlushEachEntry(true);
    while (!out.Failed() && !(sender && sender->Failed()) && !StopRequested()) {
        SleepUnlessStopped(options.intervalMs);
        if (StopRequested()) break;
        for (auto& file : files) {
            if (!file || file->stream) continue;
            LogFollowPoll(&file->state, file->source.c_str(), &buffers.view, &file->bound, 0);
            out.Flush();
            if (!save(file.get())) return kExitTrouble;
        }
    }
    return finish(kStopSettleMs);
}

std::string CheckTarget(const std::string& text) {
    SyslogTarget target;
    std::string error;
    if (!ParseSyslogTarget(text, &target, &error)) return text + ": " + error;
    return SyslogTargetAvailable(target, &error) ? std::string() : text + ": " + error;
}

std::string CheckFacility(const std::string& text) {
    uint32_t facility;
    return ParseSyslogFacility(text, &facility)
               ? std::string()
               : text + " is no facility (kern, user, daemon, local0 to local7, ... or 0 to 23)";
}

// "{kern,user,...}": the names, as help and the completions show the values
// of an option.
std::string FacilityChoices() {
    std::string names;
    for (const std::string& name : SyslogFacilityNames()) names += (names.empty() ? "" : ",") + name;
    return "{" + names + "}";
}

}  // namespace

CommandRun AddTailCommand(CLI::App* app) {
    auto options = std::make_shared<TailOptions>();
    CLI::App* command = app->add_subcommand(
        "tail", "The last entries of log files; with -f, follow them (several files: each "
                "file's part after a \"==> FILE <==\" line, as tail does)");
    command->add_option("FILE", options->files, "Log files; - for standard input")->required();
    command
        ->add_option("-n,--lines", options->lines,
                     "How many entries: N, the last N (default 10; with filters, the last N "
                     "that match), or +N, from the Nth on; -N alone is -n N, as tail takes it")
        ->check(CheckLineCount);
    CLI::Option* follow = command->add_flag(
        "-f,--follow", options->follow,
        "Go on printing each entry as it is written, also while the ring wraps; say when lines "
        "were lost to the ring or the file was started afresh");
    command->add_flag("-F", options->followName,
                      "As -f, and wait for a file that does not exist yet (read whole when it "
                      "comes), and follow it when it is made again")
        ->excludes(follow);
    command->add_option("--interval", options->intervalMs,
                        "Milliseconds between two looks at the file when following "
                        "(default 200)")
        ->check(CLI::Range(1u, 60000u));
    AddFilterOptions(command, &options->filter);
    AddFormOptions(command, &options->form, true);
    CLI::Option* syslog =
        command
            ->add_option("--syslog", options->syslog,
                         "Send each entry to a log collector instead of printing it, as an "
                         "RFC 5424 message: HOST:PORT or tcp://HOST:PORT over TCP (octet-counted "
                         "frames; reconnects when the collector restarts), udp://HOST:PORT over "
                         "UDP (port 514 by default), tls://HOST:PORT over TLS (6514), "
                         "relp://HOST:PORT or relp+tls://HOST:PORT over RELP, every message "
                         "acknowledged (2514)")
            ->check(CheckTarget)
            ->excludes("--entries")
            ->excludes("--json")
            ->excludes("--raw");
    command
        ->add_option("--facility", options->facility,
                     "The messages' syslog facility: a name (user, daemon, local0 to local7, "
                     "...) or 0 to 23 (default user)")
        ->check(CLI::Validator(CheckFacility, FacilityChoices()))
        ->needs(syslog);
    command
        ->add_option("--give-up", options->giveUpSeconds,
                     "Without -f: seconds a collector that cannot be reached is tried before "
                     "the command gives up with exit 1 (default 10); with -f it is tried for ever")
        ->check(CLI::Range(1u, 86400u))
        ->needs(syslog);
    command
        ->add_option("--hostname", options->hostname,
                     "The messages' HOSTNAME (default: this machine's name)")
        ->needs(syslog);
    command->add_option("--ca", options->tls.ca,
                        "TLS: the CA certificates (a PEM file, or a hashed folder) that the "
                        "collector's certificate must be signed by (default: the system's)")
        ->needs(syslog);
    command->add_option("--server-name", options->tls.serverName,
                        "TLS: the name the collector's certificate must carry (default: the "
                        "host of --syslog)")
        ->needs(syslog);
    CLI::Option* cert =
        command->add_option("--cert", options->tls.cert,
                            "TLS: our own certificate (PEM), for a collector that asks for one")
            ->needs(syslog);
    command->add_option("--key", options->tls.key, "TLS: the private key of --cert (PEM)")
        ->needs(cert);
    command->add_option("--state", options->state,
                        "Keep the follower's place in this file: started again, it goes on "
                        "after the last entry it delivered (and says how many lines were "
                        "overwritten meanwhile); -n counts only while that file does not exist yet");
    return [options] { return RunTail(*options); };
}
