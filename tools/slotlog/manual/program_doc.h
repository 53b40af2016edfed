// The command's definitions as plain records: what the man page, the
// documentation site's command reference and the shell completions are
// written from.
#ifndef SLOTLOG_TOOLS_PROGRAM_DOC_H
#define SLOTLOG_TOOLS_PROGRAM_DOC_H

#include <string>
#include <utility>
#include <vector>

struct OptionDoc {
    std::vector<std::string> names;  // "-n", "--lines"; a positional's own name ("FILE")
    std::string value;               // what follows the option ("UINT", "TEXT"); empty for a flag
    std::vector<std::string> values;  // the only values it takes, where they are fixed
    std::string description;
    bool positional = false;
    bool repeated = false;  // may be given more than once (FILE...)
    bool required = false;
};

struct CommandDoc {
    std::string name;
    std::string description;
    std::vector<OptionDoc> options;  // the help option first, then as added
};

struct ExitDoc {
    int code;
    std::string meaning;
};

// A section of the manual beyond the commands: paragraphs, or terms each
// with its text (an example's command line and what it does, a variable).
struct SectionDoc {
    std::string title;  // "EXAMPLES", "ENVIRONMENT", ...
    std::vector<std::pair<std::string, std::string>> items;
};

struct ProgramDoc {
    std::string name;
    std::string description;
    std::string footer;
    std::vector<OptionDoc> options;
    std::vector<CommandDoc> commands;
    std::vector<ExitDoc> exits;
    std::vector<SectionDoc> sections;  // after EXIT STATUS, in this order
};

// The sections of the manual beyond the commands and their exit statuses:
// EXAMPLES, ENVIRONMENT, FILES and SEE ALSO.
std::vector<SectionDoc> ManualSections();

#endif  // SLOTLOG_TOOLS_PROGRAM_DOC_H
