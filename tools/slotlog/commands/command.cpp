#include "commands/command.h"

#include <stdio.h>

#include <CLI/CLI.hpp>

#include "system/terminal.h"

int UsageError(const char* command, const std::string& message) {
    fprintf(stderr, "slotlog %s: %s\nRun 'slotlog %s --help' for more information.\n", command,
            message.c_str(), command);
    return kExitUsage;
}

void AddFormOptions(CLI::App* command, FormOptions* options, bool json) {
    CLI::Option* entries = command->add_flag(
        "--entries", options->entries,
        "One line per entry: the first line's prefix, then the texts of all its lines");
    // The time of day to the hundredth, the thread, the module and the text:
    // what a narrow terminal has room for beside the text.
    CLI::Option* compact = command->add_flag(
        "--compact", options->compact,
        "One short line per entry for narrow terminals: the time of day to the hundredth, "
        "the thread id, the module and the entry's text");
    entries->excludes(compact);
    compact->excludes(entries);
    if (json) {
        CLI::Option* asJson = command->add_flag(
            "--json", options->json,
            "JSON Lines: one object per entry with the fields file, slots, kind, time, process, "
            "pid, tid, module, source, line, text, message, type, timestamp, timestamp_utc, "
            "epoch, pid_hex, tid_hex and, for an error, error_code");
        for (CLI::Option* other : {entries, compact}) {
            other->excludes(asJson);
            asJson->excludes(other);
        }
    }
    command
        ->add_option("--color,--colour", options->colour,
                     "Colour the lines (time stamps dim, the module bold, errors red): auto (on "
                     "a terminal, unless NO_COLOR is set; the default), always or never")
        ->check(CLI::IsMember({"auto", "always", "never"}));
    command->add_flag("--raw", options->raw,
                      "Write logged bytes as they are, control characters included (they can "
                      "change what a terminal does)");
}

void AddPagerOption(CLI::App* command, bool* noPager) {
    command->add_flag("--no-pager", *noPager,
                      "Write to the terminal straight, not through the pager ($SLOTLOG_PAGER, "
                      "$PAGER, or less -FRSXK, which chops long lines) that output to a terminal "
                      "goes through");
}

bool ColourOf(const FormOptions& options) {
    ColourChoice choice = ColourChoice::Auto;
    ParseColourChoice(options.colour, &choice);  // checked with the arguments
    EntryForm form = FormOf(options);
    return (form == EntryForm::Lines || form == EntryForm::Compact) && !options.raw &&
           UseColour(choice);
}

EntryForm FormOf(const FormOptions& options) {
    if (options.json) return EntryForm::Json;
    if (options.compact) return EntryForm::Compact;
    return options.entries ? EntryForm::Entries : EntryForm::Lines;
}
