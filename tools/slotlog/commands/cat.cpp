// slotlog cat FILE...: entries in the order of writing; several files
// merged by time stamp, each file's own order kept.
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <memory>

#include "command.h"
#include "input/entry_filter.h"
#include "input/entry_merge.h"

namespace {

struct CatOptions {
    std::vector<std::string> files;
    EntryFilterOptions filter;
    FormOptions form;
    bool withFilename = false;
    bool noFilename = false;
};

int RunCat(const CatOptions& options) {
    EntryFilter filter;
    std::string error;
    if (!filter.Prepare(options.filter, &error)) return UsageError("cat", error);

    EntryMerge merge;
    int code = merge.Open(options.files) ? kExitOk : kExitTrouble;
    merge.PrepareFilter(&filter);

    Output out;
    EntryPrinter printer(&out, FormOf(options.form), options.form.raw);
    bool label = options.withFilename || (options.files.size() > 1 && !options.noFilename);
    if (merge.Inputs() == 1 && FormOf(options.form) == EntryForm::Lines && !filter.Any()) {
        // The lines of one file as they stand: no entries needed.
        printer.SetFile(merge.Input(0).Path(), label);
        printer.PrintSlotLines(merge.Input(0).Slots());
    } else {
        size_t current = merge.Inputs();
        MergedEntry next;
        while (!out.Failed() && merge.Next(filter, false, &next)) {
            if (next.input != current) {
                printer.SetFile(merge.Input(next.input).Path(), label);
                current = next.input;
            }
            printer.Print(*next.entry, filter.NeedsText() ? &next.text : nullptr);
        }
    }
    out.Flush();
    merge.ReportShortfalls();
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
