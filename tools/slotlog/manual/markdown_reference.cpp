// The documentation site's command reference, written from the command's
// definitions as the man page is.
#include <string>

#include "manual/manual_pages.h"

namespace {

// Text inside Markdown: characters that would start markup are escaped.
std::string Plain(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '*' || c == '_' || c == '`' || c == '<' || c == '[' || c == ']' || c == '|' ||
            c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// Code spans hold any text but a backtick; none of the names has one.
std::string Code(const std::string& text) { return "`" + text + "`"; }

std::string OptionHead(const OptionDoc& option) {
    if (option.positional) return Code(option.names.front() + (option.repeated ? "..." : ""));
    std::string head;
    for (const std::string& name : option.names) {
        if (!head.empty()) head += ", ";
        head += Code(name + (option.value.empty() ? "" : " " + option.value));
    }
    return head;
}

std::string Usage(const std::string& program, const CommandDoc& command) {
    std::string line = program + " " + command.name;
    bool options = false;
    std::string positionals;
    for (const OptionDoc& option : command.options) {
        if (!option.positional) {
            options = true;
            continue;
        }
        std::string name = option.names.front() + (option.repeated ? "..." : "");
        positionals += option.required ? " " + name : " [" + name + "]";
    }
    return line + (options ? " [OPTIONS]" : "") + positionals;
}

void AddOptions(const std::vector<OptionDoc>& options, std::string* page) {
    for (const OptionDoc& option : options) {
        *page += "- " + OptionHead(option) + ": " + Plain(option.description);
        if (!option.values.empty()) {
            *page += " (";
            for (size_t i = 0; i < option.values.size(); ++i) {
                *page += (i > 0 ? ", " : "") + Code(option.values[i]);
            }
            *page += ")";
        }
        *page += "\n";
    }
}

}  // namespace

std::string MarkdownReference(const ProgramDoc& program) {
    const std::string& name = program.name;
    std::string page;
    page += "<!-- Written by \"" + name + " --generate-markdown\" from the command's "
            "definitions, as the man page is: change the command, not this page. -->\n";
    page += "# Command reference\n\n" + Plain(program.description) + "\n\n";
    page += "Every command has `--help` (also `" + name + " help COMMAND`); `man " + name +
            "` has the same text as this page.\n\n";
    for (const CommandDoc& command : program.commands) {
        page += "- [" + Code(name + " " + command.name) + "](#" + name + "-" + command.name +
                "): " + Plain(command.description) + "\n";
    }
    if (!program.options.empty()) {
        page += "\n## Options of " + Code(name) + "\n\n";
        AddOptions(program.options, &page);
    }
    for (const CommandDoc& command : program.commands) {
        page += "\n## " + name + " " + command.name + "\n\n";
        page += "```\n" + Usage(name, command) + "\n```\n\n";
        page += Plain(command.description) + ".\n\n";
        AddOptions(command.options, &page);
    }
    page += "\n## Exit status\n\n";
    for (const ExitDoc& exit : program.exits) {
        page += "- " + Code(std::to_string(exit.code)) + ": " + Plain(exit.meaning) + "\n";
    }
    for (const SectionDoc& section : program.sections) {
        std::string title = section.title;
        for (size_t i = 1; i < title.size(); ++i) {
            if (title[i] >= 'A' && title[i] <= 'Z' && title[i - 1] != ' ') title[i] += 'a' - 'A';
        }
        page += "\n## " + title + "\n\n";
        for (const auto& [term, text] : section.items) {
            if (term.empty()) {
                page += Plain(text) + "\n";
            } else {
                page += "- " + Code(term) + ": " + Plain(text) + "\n";
            }
        }
    }
    return page;
}
