// slotlog check FILE...: whether each file is sound, one line per problem
// found, and a summary line; exit 1 when a file is damaged.
#include <inttypes.h>
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <memory>

#include "commands/command.h"
#include "system/pager.h"
#include "input/entry_input.h"
#include "input/entry_kind.h"
#include "input/sessions.h"
#include "text/escape.h"

namespace {

struct CheckOptions {
    std::vector<std::string> files;
    bool noPager = false;
    uint32_t maxProblems = 100;
};

const char* FaultText(uint32_t fault) {
    switch (fault) {
        case LOG_LINE_FAULT_LINE_END: return "not 198 characters and CR LF";
        case LOG_LINE_FAULT_ZERO_BYTE: return "holds a zero byte";
        case LOG_LINE_FAULT_STAMP:
            return "a first line whose time stamp is not of the form YY-MM-DD HH:MM:SS.cc";
        case LOG_LINE_FAULT_PROCESS_ID:
            return "a first line whose process id is not 8 hexadecimal digits";
        case LOG_LINE_FAULT_THREAD_ID:
            return "a first line whose thread id is not 8 hexadecimal digits";
        case LOG_LINE_FAULT_SOURCE_LINE:
            return "a first line whose source line is not 5 digits";
        default: return "a first line whose columns are not separated by blanks";
    }
}

class FileCheck {
public:
    FileCheck(const std::string& path, Output* out, uint32_t maxProblems)
        : path_(path), out_(out), maxProblems_(maxProblems) {}

    // True when the file is sound.
    bool Run(LogSnapshot* snapshot);

private:
    void Problem(const std::string& text);
    void Slot(const LogSlotView& view);

    std::string path_;
    Output* out_;
    uint32_t maxProblems_;
    uint64_t problems_ = 0;
    LogLook look_ = {};
    uint32_t separators_ = 0;
    uint32_t separatorAtMarker_ = 0;
    uint64_t entries_ = 0;
    uint32_t leadingContinuations_ = 0;
    // The text column of the first line of the entry that continues, and
    // its slot: a continuation line must fit it.
    std::string entryFirst_;
    uint32_t entrySlot_ = 0;
    // Where the order stands: before any entry, inside an entry that has
    // its first line, after slots that writers overwrote while they were
    // read (a continuation there goes on an entry whose first line was
    // overwritten, as the reader takes it), or after a slot that breaks
    // entries.
    enum { kStart, kInEntry, kAfterGap, kBroken } state_ = kStart;
    SessionScanner sessions_;
};

void FileCheck::Problem(const std::string& text) {
    ++problems_;
    if (maxProblems_ != 0 && problems_ > maxProblems_) return;
    out_->Write(path_ + ": " + text + "\n");
}

void FileCheck::Slot(const LogSlotView& view) {
    LogLineFields fields;
    uint32_t kind = ParseLogLine(view.bytes, &fields);
    auto where = [&view] { return "slot " + std::to_string(view.slot) + ": "; };
    if (view.afterGap && state_ != kStart) state_ = kAfterGap;
    sessions_.Line(kind, fields, view.slot);
    switch (kind) {
        case LOG_LINE_SEPARATOR:
            ++separators_;
            if (look_.marker > 0 && view.slot == look_.marker) {
                separatorAtMarker_ = 1;
            } else if (look_.marker == 0) {
                Problem(where() + "a separator line, but the marker says the ring has not wrapped");
            } else {
                Problem(where() + "a separator line where the marker (" +
                        std::to_string(look_.marker) + ") does not point");
            }
            break;
        case LOG_LINE_FIRST:
            ++entries_;
            state_ = kInEntry;
            entryFirst_.assign(fields.text, fields.textLength);
            entrySlot_ = view.slot;
            break;
        case LOG_LINE_CONTINUATION:
            if (state_ == kInEntry && !entryFirst_.empty() &&
                !ContinuationFits(entryFirst_, std::string_view(fields.text, fields.textLength))) {
                Problem(where() + "a continuation line whose lead-in does not fit the entry of slot " +
                        std::to_string(entrySlot_) +
                        " before it: another writer's line between an entry's lines");
            }
            if (state_ == kStart) {
                if (leadingContinuations_++ == 0) ++entries_;
            } else if (state_ == kAfterGap) {
                ++entries_;
                state_ = kInEntry;
                entryFirst_.clear();
            } else if (state_ == kBroken) {
                Problem(where() + "a continuation line with no first line before it");
                ++entries_;
                state_ = kInEntry;
                entryFirst_.clear();
            }
            break;
        default:
            ++entries_;
            state_ = kBroken;
            Problem(where() + FaultText(fields.fault));
            break;
    }
}

bool FileCheck::Run(LogSnapshot* snapshot) {
    look_ = snapshot->look;
    if (!look_.headerValid) {
        Problem(look_.size < SLOTLOG_HEADER_SIZE
                    ? "header invalid: the file is shorter than its 1000-byte header"
                    : "header invalid: header line 2 does not begin with \"Wrapped at: \"");
    }
    if (look_.marker > look_.count) {
        Problem("the marker names slot " + std::to_string(look_.marker) + ", beyond the file's " +
                std::to_string(look_.count) + " lines");
    }
    uint64_t slotBytes = look_.size < SLOTLOG_HEADER_SIZE ? 0 : look_.size - SLOTLOG_HEADER_SIZE;
    if (look_.count == SLOTLOG_MAX_SLOTS && slotBytes > uint64_t{SLOTLOG_MAX_SLOTS} * SLOTLOG_SLOT_SIZE) {
        Problem("larger than a log file can grow (" + std::to_string(SLOTLOG_MAX_SLOTS) +
                " slots); the rest is not read");
    } else if (slotBytes % SLOTLOG_SLOT_SIZE != 0) {
        Problem(std::to_string(slotBytes % SLOTLOG_SLOT_SIZE) +
                " bytes after the last slot: a line cut short");
    }
    LogSlotRun run;
    while (LogSnapshotRun(snapshot, &run)) {
        LogSlotView view = {run.slot, run.position, run.bytes, run.afterGap};
        for (uint32_t i = 0; i < run.count; ++i) {
            Slot(view);
            ++view.slot;
            ++view.position;
            view.bytes += SLOTLOG_SLOT_SIZE;
            view.afterGap = 0;
        }
        LogSnapshotTake(snapshot, run.count);
    }
    bool wrapped = RingWrapped(&look_);
    if (wrapped && !separatorAtMarker_) {
        Problem("slot " + std::to_string(look_.marker) +
                ": the marker points here, but it holds no separator line");
    }
    if (separators_ > 1) Problem(std::to_string(separators_) + " separator lines; a ring has one");
    if (snapshot->failed) Problem("a read failed; the rest was not checked");
    if (maxProblems_ != 0 && problems_ > maxProblems_) {
        out_->Write(path_ + ": ... " + std::to_string(problems_ - maxProblems_) +
                    " more problems not listed\n");
    }
    for (const std::string& warning : sessions_.Warnings(look_.count)) {
        out_->Write(path_ + ": warning: " + warning + "\n");
    }
    if (leadingContinuations_ > 0) {
        out_->Write(path_ + ": note: the oldest " + std::to_string(leadingContinuations_) +
                    " lines continue an entry whose first line is no longer in the file\n");
    }
    if (snapshot->overwritten > 0) {
        out_->Write(path_ + ": note: " + std::to_string(snapshot->overwritten) +
                    " slots were overwritten by writers before they were checked\n");
    }
    if (snapshot->restarted) {
        out_->Write(path_ + ": note: the file was started afresh while it was checked; "
                    "the rest was not checked\n");
    }
    std::string summary = path_ + ": " + std::to_string(look_.count) + " lines, " +
                          std::to_string(entries_) + " entries, " +
                          (wrapped ? "wrapped at slot " + std::to_string(look_.marker)
                                   : std::string("not wrapped")) +
                          ", " + std::to_string(problems_) +
                          (problems_ == 1 ? " problem\n" : " problems\n");
    out_->Write(summary);
    return problems_ == 0;
}

int RunCheck(const CheckOptions& options) {
    Pager pager;
    Output out(pager.Start(options.noPager));
    int code = kExitOk;
    std::vector<char> chunk(kChunkBytes);
    for (const std::string& path : options.files) {
        LogSnapshot snapshot;
        StreamCopy copy;
        // A file that is not a log at all (neither empty, nor with a valid
        // header, nor like a log file, as writers take it) is said so in one
        // line, as cat says it, not as a list of every slot.
        uint32_t result = OpenLogSnapshot(&snapshot, path, chunk.data(), kChunkBytes, &copy, true);
        if (result != LOG_READ_OK) {
            out.Flush();
            ReportOpenFailure(path, result);
            code = kExitTrouble;
            continue;
        }
        FileCheck check(ShownText(path), &out, options.maxProblems);
        if (!check.Run(&snapshot)) code = kExitTrouble;
        LogSnapshotClose(&snapshot);
    }
    out.Flush();
    return code;
}

}  // namespace

CommandRun AddCheckCommand(CLI::App* app) {
    auto options = std::make_shared<CheckOptions>();
    CLI::App* command = app->add_subcommand(
        "check", "Whether log files are sound: one line per problem, then a summary; exit 1 "
                 "for a damaged file, and for a file that is no log file at all (said in one "
                 "line)");
    command->add_option("FILE", options->files, "Log files")->required();
    AddPagerOption(command, &options->noPager);
    command->add_option("--max-problems", options->maxProblems,
                        "List at most this many problems of a file (default 100; 0: all)");
    return [options] { return RunCheck(*options); };
}
