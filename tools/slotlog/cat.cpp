// slotlog cat FILE...: entries in the order of writing; several files
// merged by time stamp, each file's own order kept.
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <memory>

#include "command.h"
#include "entry_filter.h"
#include "entry_input.h"
#include "time_filter.h"

namespace {

struct CatOptions {
    std::vector<std::string> files;
    EntryFilterOptions filter;
    FormOptions form;
    bool withFilename = false;
    bool noFilename = false;
};

// One input of a merge: its entry at hand and the time it sorts by. An entry
// without a time stamp sorts with the one before it in its file.
struct MergeInput {
    EntryInput input;
    LogEntry entry;
    bool has = false;
    int64_t time = INT64_MIN;

    // `timed`: the time is needed (several files merged).
    void Advance(bool timed) {
        has = input.Next(&entry);
        int64_t stamp;
        if (timed && has && entry.kind == LOG_ENTRY_FIRST && StampTime(entry.fields.stamp, &stamp)) {
            time = stamp;
        }
    }
};

int RunCat(const CatOptions& options) {
    EntryFilter filter;
    std::string error;
    if (!filter.Prepare(options.filter, &error)) return UsageError("cat", error);

    int code = kExitOk;
    std::vector<std::unique_ptr<MergeInput>> inputs;
    for (const std::string& path : options.files) {
        auto merge = std::make_unique<MergeInput>();
        uint32_t result = merge->input.Open(path);
        if (result != LOG_READ_OK) {
            ReportOpenFailure(path, result);
            code = kExitTrouble;
            continue;
        }
        inputs.push_back(std::move(merge));
    }
    if (filter.NeedsNewest()) {
        int64_t newest = INT64_MIN;
        for (auto& merge : inputs) {
            int64_t time;
            if (NewestStampTime(merge->input.Path(), &time) && time > newest) newest = time;
        }
        filter.SetNewest(newest == INT64_MIN ? 0 : newest);
    }

    Output out;
    EntryPrinter printer(&out, FormOf(options.form), options.form.raw);
    bool label = options.withFilename || (options.files.size() > 1 && !options.noFilename);
    bool join = filter.NeedsText();
    std::string joined;
    bool merging = inputs.size() > 1;
    if (!merging && FormOf(options.form) == EntryForm::Lines && !filter.Any() && !inputs.empty()) {
        // The lines of one file as they stand: no entries needed.
        printer.SetFile(inputs[0]->input.Path(), label);
        printer.PrintSlotLines(inputs[0]->input.Slots());
    } else {
        for (auto& merge : inputs) merge->Advance(merging);
    }
    MergeInput* current = nullptr;
    for (;;) {
        // The earliest entry at hand; of equal ones, the first file's.
        MergeInput* next = nullptr;
        for (auto& merge : inputs) {
            if (merge->has && (next == nullptr || merge->time < next->time)) next = merge.get();
        }
        if (next == nullptr || out.Failed()) break;
        if (next != current) {
            printer.SetFile(next->input.Path(), label);
            current = next;
        }
        EntryText text = {nullptr, 0};
        if (join) text = TextOfEntry(next->entry, &joined);
        if (filter.Matches(next->entry, text)) printer.Print(next->entry, join ? &text : nullptr);
        next->Advance(merging);
    }
    out.Flush();
    for (auto& merge : inputs) merge->input.ReportShortfall();
    return out.Failed() ? kExitTrouble : code;
}

}  // namespace

CommandRun AddCatCommand(CLI::App* app) {
    auto options = std::make_shared<CatOptions>();
    CLI::App* command = app->add_subcommand(
        "cat",
        "Entries of log files in the order of writing (a wrapped ring from its oldest line); "
        "several files merged by time stamp");
    command->add_option("FILE", options->files, "Log files")->required();
    AddFilterOptions(command, &options->filter);
    AddFormOptions(command, &options->form, true);
    CLI::Option* with = command->add_flag("--with-filename", options->withFilename,
                                          "Put the file's name before each line, also for one file");
    CLI::Option* without = command->add_flag("--no-filename", options->noFilename,
                                             "No file names before the lines of several files");
    with->excludes(without);
    without->excludes(with);
    return [options] { return RunCat(*options); };
}
