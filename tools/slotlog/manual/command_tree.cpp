#include "manual/command_tree.h"

#include <stdio.h>
#include <string.h>

#include <CLI/CLI.hpp>

#include "manual/manual_pages.h"

namespace {

// "UINT:INT in [0 - 2147483647]" (a type with its checks) is shown as "UINT".
std::string ValueName(const CLI::Option& option) {
    if (option.get_type_size() == 0 || option.get_expected_max() == 0) return std::string();
    std::string name = option.get_option_text();
    if (name.empty()) name = option.get_type_name();
    size_t end = name.find(':');
    if (end != std::string::npos) name.resize(end);
    return name.empty() ? std::string("VALUE") : name;
}

// "TEXT:{auto,always,never}": a check of the values an option takes names
// them after the type.
std::vector<std::string> FixedValues(const CLI::Option& option) {
    std::vector<std::string> values;
    std::string type = option.get_type_name();
    size_t open = type.find(":{");
    size_t close = type.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close < open) return values;
    std::string list = type.substr(open + 2, close - open - 2);
    for (size_t at = 0; at <= list.size();) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        if (comma > at) values.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    return values;
}

OptionDoc DescribeOption(const CLI::Option& option) {
    OptionDoc doc;
    doc.positional = option.get_positional();
    if (doc.positional) {
        doc.names.push_back(option.get_name(true, false));
    } else {
        for (const std::string& name : option.get_snames()) doc.names.push_back("-" + name);
        for (const std::string& name : option.get_lnames()) doc.names.push_back("--" + name);
    }
    doc.value = ValueName(option);
    doc.values = FixedValues(option);
    doc.description = option.get_description();
    doc.repeated = option.get_expected_max() >= CLI::detail::expected_max_vector_size;
    doc.required = option.get_required();
    return doc;
}

// The options shown in a command's help: its own, and those of its option
// groups (subcommands without a name); hidden ones (no group) left out.
void CollectOptions(const CLI::App& command, std::vector<OptionDoc>* options) {
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_group().empty()) continue;
        options->push_back(DescribeOption(*option));
    }
    for (const CLI::App* group :
         command.get_subcommands([](const CLI::App* sub) { return sub->get_name().empty(); })) {
        CollectOptions(*group, options);
    }
}

}  // namespace

ProgramDoc DescribeCommands(const CLI::App& app, const std::vector<ExitDoc>& exits) {
    ProgramDoc program;
    program.exits = exits;
    program.sections = ManualSections();
    program.name = app.get_name();
    program.description = app.get_description();
    program.footer = app.get_footer();
    CollectOptions(app, &program.options);
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App* sub) {
             return !sub->get_name().empty() && !sub->get_disabled() && !sub->get_group().empty();
         })) {
        CommandDoc command;
        command.name = sub->get_name();
        command.description = sub->get_description();
        CollectOptions(*sub, &command.options);
        program.commands.push_back(command);
    }
    return program;
}

int WriteManualIfAsked(const CLI::App& app, const std::vector<ExitDoc>& exits, int argc,
                       char** argv) {
    if (argc != 2) return -1;
    const char* request = argv[1];
    std::string text;
    if (strcmp(request, "--generate-man") == 0) {
        text = ManPage(DescribeCommands(app, exits));
    } else if (strcmp(request, "--generate-markdown") == 0) {
        text = MarkdownReference(DescribeCommands(app, exits));
    } else if (strcmp(request, "--generate-completion=bash") == 0) {
        text = BashCompletion(DescribeCommands(app, exits));
    } else if (strcmp(request, "--generate-completion=zsh") == 0) {
        text = ZshCompletion(DescribeCommands(app, exits));
    } else {
        return -1;
    }
    return fwrite(text.data(), 1, text.size(), stdout) == text.size() && fflush(stdout) == 0 ? 0 : 1;
}
