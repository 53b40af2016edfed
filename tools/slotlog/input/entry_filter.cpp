#include "input/entry_filter.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <CLI/CLI.hpp>
#include <string_view>

#include "entries/entry_layout.h"
#include "entries/filter.h"

namespace {

const char kErrorMark[] = ENTRY_ERROR_MARK;

// The column's form of a name: its first 12 characters, upper case for the
// process and module columns. A pattern with "*" is kept whole.
std::string ColumnForm(std::string name, bool upper) {
    if (name.find('*') == std::string::npos && name.size() > SLOTLOG_COLUMN_WIDTH) {
        name.resize(SLOTLOG_COLUMN_WIDTH);
    }
    if (upper) {
        for (char& c : name) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return name;
}

bool NameMatches(const std::vector<std::string>& names, const char* text, uint32_t length) {
    if (names.empty()) return true;
    for (const std::string& name : names) {
        if (name.find('*') != std::string::npos) {
            if (FilterMatches(text, length, name.c_str(), static_cast<uint32_t>(name.size()))) {
                return true;
            }
        } else if (name.size() == length && memcmp(name.data(), text, length) == 0) {
            return true;
        }
    }
    return false;
}

// ASCII letters in lower case; other bytes (UTF-8 among them) as they are.
std::string Lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool IdMatches(const std::vector<uint32_t>& ids, uint32_t id) {
    if (ids.empty()) return true;
    for (uint32_t wanted : ids) {
        if (wanted == id) return true;
    }
    return false;
}

}  // namespace

bool IsErrorEntry(const LogLineFields& fields) {
    return fields.textLength >= sizeof kErrorMark - 1 &&
           memcmp(fields.text, kErrorMark, sizeof kErrorMark - 1) == 0;
}

bool ParseId(const std::string& text, uint32_t* id) {
    int base = 10;
    const char* digits = text.c_str();
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits += 2;
    } else if (text.size() == 8) {
        base = 16;
    }
    if (*digits == '\0' || !isxdigit(static_cast<unsigned char>(*digits))) return false;
    char* end = nullptr;
    unsigned long long value = strtoull(digits, &end, base);
    if (*end != '\0' || value > 0xFFFFFFFFull) return false;
    *id = static_cast<uint32_t>(value);
    return true;
}

void AddFilterOptions(CLI::App* command, EntryFilterOptions* options) {
    // Each of these takes one value each time it is given, so that the files
    // after it stay files.
    const struct {
        const char* name;
        std::vector<std::string>* values;
        const char* help;
    } repeated[] = {
        {"--module", &options->modules,
         "Only entries of this module (the module column, or the process column when it is "
         "blank; any case, '*' as a wildcard)"},
        {"--process", &options->processes,
         "Only entries of this process name (any case, '*' as a wildcard)"},
        {"--pid", &options->pids,
         "Only entries of this process id: decimal, 0x-hexadecimal, or eight hexadecimal digits "
         "as in the file"},
        {"--tid", &options->tids, "Only entries of this thread id (as --pid)"},
        {"--source", &options->sources,
         "Only entries from this source file (its first 12 characters; '*' as a wildcard)"},
        {"--grep", &options->greps,
         "Only entries whose text holds TEXT (case-sensitive, unless -i)"},
    };
    for (const auto& option : repeated) {
        command->add_option(option.name, *option.values, option.help)->allow_extra_args(false);
    }
    command->add_flag("-i,--ignore-case", options->ignoreCase,
                      "--grep matches in any case, as grep -i: EPIPE, epipe and EPipe alike");
    command->add_option("--since", options->since,
                        "Only entries from this time on, in local time: 2026-12-22[T15:24[:12]], "
                        "26-12-22 15:24 (the file's form), 15:24 (today), @1700000000 (seconds "
                        "since 1970, UTC), now, today, yesterday, "
                        "'10 min ago' or -5m (back from now), newest-5m (back from the newest "
                        "entry of the files)");
    command->add_option("--until", options->until,
                        "Only entries up to this time (its whole minute, second, ... included); "
                        "forms as --since");
    command->add_flag("--errors", options->errors,
                      "Only error entries (text starting with \"****ERROR\")");
}

bool EntryFilter::Prepare(const EntryFilterOptions& options, std::string* error) {
    for (const std::string& name : options.modules) modules_.push_back(ColumnForm(name, true));
    for (const std::string& name : options.processes) processes_.push_back(ColumnForm(name, true));
    for (const std::string& name : options.sources) sources_.push_back(ColumnForm(name, false));
    for (const auto& [texts, ids, option] :
         {std::make_tuple(&options.pids, &pids_, "--pid"),
          std::make_tuple(&options.tids, &tids_, "--tid")}) {
        for (const std::string& text : *texts) {
            uint32_t id;
            if (!ParseId(text, &id)) {
                *error = std::string(option) + ": '" + text + "' is no id";
                return false;
            }
            ids->push_back(id);
        }
    }
    greps_ = options.greps;
    ignoreCase_ = options.ignoreCase;
    if (ignoreCase_) {
        for (std::string& wanted : greps_) wanted = Lowered(wanted);
    }
    errors_ = options.errors;
    if (!options.since.empty() && !ParseTimeBound(options.since, &since_, error)) {
        *error = "--since: " + *error;
        return false;
    }
    if (!options.until.empty() && !ParseTimeBound(options.until, &until_, error)) {
        *error = "--until: " + *error;
        return false;
    }
    // Bounds both from now or both from the newest entry compare before
    // any file is read.
    if (since_.kind != TimeBound::kNone && since_.kind == until_.kind &&
        FirstOf(since_, 0) > LastOf(until_, 0)) {
        *error = "--since '" + options.since + "' is after --until '" + options.until +
                 "': no entry can match";
        return false;
    }
    SetNewest(0);
    fields_ = !modules_.empty() || !processes_.empty() || !sources_.empty() || !pids_.empty() ||
              !tids_.empty() || errors_ || since_.kind != TimeBound::kNone ||
              until_.kind != TimeBound::kNone;
    return true;
}

bool EntryFilter::NeedsNewest() const {
    return since_.kind == TimeBound::kBeforeNewest || until_.kind == TimeBound::kBeforeNewest;
}

void EntryFilter::SetNewest(int64_t newest) {
    first_ = FirstOf(since_, newest);
    last_ = LastOf(until_, newest);
}

bool EntryFilter::Matches(const LogEntry& entry, const EntryText& text) const {
    if (!greps_.empty()) {
        bool found = false;
        std::string_view joined(text.text != nullptr ? text.text : "", text.length);
        if (ignoreCase_) {
            lowered_.assign(joined.data(), joined.size());
            lowered_ = Lowered(lowered_);
            joined = lowered_;
        }
        for (const std::string& wanted : greps_) {
            if (joined.find(wanted) != std::string_view::npos) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    if (!fields_) return true;
    if (entry.kind != LOG_ENTRY_FIRST) return false;
    const LogLineFields& f = entry.fields;
    if (errors_ && !IsErrorEntry(f)) {
        return false;
    }
    if (!NameMatches(modules_, f.module, f.moduleLength) ||
        !NameMatches(processes_, f.process, f.processLength) ||
        !NameMatches(sources_, f.source, f.sourceLength) || !IdMatches(pids_, f.processId) ||
        !IdMatches(tids_, f.threadId)) {
        return false;
    }
    if (first_ != INT64_MIN || last_ != INT64_MAX) {
        int64_t time;
        if (!StampTime(f.stamp, &time) || time < first_ || time > last_) return false;
    }
    return true;
}
