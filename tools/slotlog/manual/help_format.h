// The help the command prints (--help, slotlog help COMMAND), wrapped to
// the terminal's width: each option's description in a column of its own
// beside the names, every other paragraph under its own indentation.
#ifndef SLOTLOG_TOOLS_HELP_FORMAT_H
#define SLOTLOG_TOOLS_HELP_FORMAT_H

#include <stddef.h>

#include <memory>
#include <string>

namespace CLI {
class FormatterBase;
}

std::shared_ptr<CLI::FormatterBase> MakeHelpFormatter(size_t columns);

// `text` with every line longer than `columns` broken at blanks; a broken
// line goes on at `hang` (the column of an option's description), or at
// its own indentation where it is shorter than that. A word longer than
// the room stays whole.
std::string WrapLines(const std::string& text, size_t columns, size_t hang);

#endif  // SLOTLOG_TOOLS_HELP_FORMAT_H
