// slotlog cat FILE...: entries in the order of writing; several files
// merged by time stamp, each file's own order kept.
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <deque>
#include <memory>

#include "commands/command.h"
#include "input/entry_filter.h"
#include "input/entry_merge.h"
#include "system/pager.h"

namespace {

struct CatOptions {
    std::vector<std::string> files;
    EntryFilterOptions filter;
    FormOptions form;
    bool withFilename = false;
    bool noFilename = false;
    bool noPager = false;
    int after = -1;    // -A: entries after each match (-1: not given)
    int before = -1;   // -B: entries before each match
    int context = 0;   // -C: both, where -A or -B is not given
};

// A copy of an entry that outlives the reader's buffers: the entries kept
// before a match for -B. The fields point into the copy's lines as they
// pointed into the reader's.
struct KeptEntry {
    std::vector<char> lines;
    std::vector<uint32_t> slots;
    LogEntry entry;
    size_t input;

    KeptEntry(const LogEntry& from, size_t in) : input(in) {
        lines.assign(from.lines, from.lines + static_cast<size_t>(from.lineCount) * SLOTLOG_SLOT_SIZE);
        slots.assign(from.slots, from.slots + from.lineCount);
        entry = from;
        entry.lines = lines.data();
        entry.slots = slots.data();
        auto moved = [&](const char* p) { return p == nullptr ? p : lines.data() + (p - from.lines); };
        LogLineFields& f = entry.fields;
        f.text = moved(f.text);
        if (from.kind == LOG_ENTRY_FIRST) {
            f.stamp = moved(f.stamp);
            f.process = moved(f.process);
            f.module = moved(f.module);
            f.source = moved(f.source);
        }
    }
};

// grep's -A, -B and -C: the entries around each match, groups that do not
// follow each other set apart by a line "--" (not in JSON).
class ContextPrinter {
public:
    ContextPrinter(EntryMerge* merge, EntryPrinter* printer, Output* out, bool label, bool json,
                   int before, int after)
        : merge_(merge), printer_(printer), out_(out), label_(label), json_(json),
          before_(before), after_(after) {}

    void Add(const LogEntry& entry, size_t input, bool match) {
        if (match) {
            if (skipped_ && printed_ && !json_) out_->Write("--\n");
            for (const auto& kept : kept_) Print(kept->entry, kept->input);
            kept_.clear();
            Print(entry, input);
            left_ = after_;
        } else if (left_ > 0) {
            Print(entry, input);
            --left_;
        } else if (before_ > 0) {
            if (kept_.size() == static_cast<size_t>(before_)) {
                kept_.pop_front();
                skipped_ = true;
            }
            kept_.push_back(std::make_unique<KeptEntry>(entry, input));
        } else {
            skipped_ = true;
        }
    }

private:
    void Print(const LogEntry& entry, size_t input) {
        if (input != current_) {
            printer_->SetFile(merge_->Input(input).Path(), label_);
            current_ = input;
        }
        printer_->Print(entry);
        printed_ = true;
        skipped_ = false;
    }

    EntryMerge* merge_;
    EntryPrinter* printer_;
    Output* out_;
    bool label_;
    bool json_;
    int before_;
    int after_;
    std::deque<std::unique_ptr<KeptEntry>> kept_;
    int left_ = 0;           // entries still to print after the last match
    bool printed_ = false;   // any entry printed yet
    bool skipped_ = false;   // entries left out since the last one printed
    size_t current_ = static_cast<size_t>(-1);
};

int RunCat(const CatOptions& options) {
    EntryFilter filter;
    std::string error;
    if (!filter.Prepare(options.filter, &error)) return UsageError("cat", error);

    EntryMerge merge;
    int code = merge.Open(options.files) ? kExitOk : kExitTrouble;
    merge.PrepareFilter(&filter);

    Pager pager;
    Output out(pager.Start(options.noPager));
    EntryPrinter printer(&out, FormOf(options.form), options.form.raw);
    printer.SetColour(ColourOf(options.form));
    bool label = options.withFilename || (options.files.size() > 1 && !options.noFilename);
    const int before = options.before >= 0 ? options.before : options.context;
    const int after = options.after >= 0 ? options.after : options.context;
    if ((before > 0 || after > 0) && filter.Any()) {
        // Every entry is read; the filter tells the matches.
        EntryFilter all;
        all.Prepare(EntryFilterOptions(), &error);
        ContextPrinter context(&merge, &printer, &out, label, options.form.json, before, after);
        MergedEntry next;
        while (!out.Failed() && merge.Next(all, filter.NeedsText(), &next)) {
            context.Add(*next.entry, next.input, filter.Matches(*next.entry, next.text));
        }
    } else if (merge.Inputs() == 1 && FormOf(options.form) == EntryForm::Lines && !filter.Any() &&
               !printer.Colour()) {
        // The lines of one file as they stand: no entries needed.
        printer.SetFile(merge.Input(0).Path(), label);
        merge.Input(0).CountUnparsed(printer.PrintSlotLines(merge.Input(0).Slots()));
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
    AddPagerOption(command, &options->noPager);
    command->add_option("-A,--after-context", options->after,
                        "With filters: also this many entries after each match, as grep -A "
                        "(groups apart are set off by a line \"--\")")
        ->check(CLI::Range(0, 1000000));
    command->add_option("-B,--before-context", options->before,
                        "With filters: also this many entries before each match, as grep -B")
        ->check(CLI::Range(0, 1000000));
    command->add_option("-C,--context", options->context,
                        "With filters: this many entries before and after each match, as grep -C")
        ->check(CLI::Range(0, 1000000));
    return [options] { return RunCat(*options); };
}
