#include "manual/help_format.h"

#include <CLI/CLI.hpp>

namespace {

// The names column: 30 characters as CLI11 has it, less on a narrow
// terminal, so that a description keeps some room.
size_t NameColumn(size_t columns) {
    size_t column = columns / 3;
    return column < 30 ? (column < 16 ? 16 : column) : 30;
}

class WrappingFormatter : public CLI::Formatter {
public:
    explicit WrappingFormatter(size_t columns) : columns_(columns) {
        column_width(NameColumn(columns));
    }

    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override {
        return WrapLines(CLI::Formatter::make_help(app, name, mode), columns_, get_column_width());
    }

private:
    size_t columns_;
};

size_t Indentation(const std::string& line) {
    size_t blanks = line.find_first_not_of(' ');
    return blanks == std::string::npos ? line.size() : blanks;
}

void WrapLine(const std::string& line, size_t columns, size_t hang, std::string* out) {
    // Where a broken line goes on: an option's description column when the
    // line has one (a blank before it, text after it), else its own start.
    size_t indent = Indentation(line);
    if (line.size() > hang && hang > indent && line[hang - 1] == ' ' && line[hang] != ' ') {
        indent = hang;
    }
    if (indent + 20 > columns) indent = 0;
    size_t start = 0;
    bool first = true;
    while (line.size() - start > (first ? columns : columns - indent)) {
        size_t room = first ? columns : columns - indent;
        const size_t least = start + (first ? indent : 0);
        size_t cut = line.rfind(' ', start + room);
        size_t next;
        if (cut != std::string::npos && cut > least) {
            next = line.find_first_not_of(' ', cut);
        } else {
            // No blank in reach: a list ("{kern,user,...}") breaks after a
            // comma; another long word stays whole.
            cut = line.rfind(',', start + room - 1);
            if (cut != std::string::npos && cut > least) {
                next = ++cut;
            } else {
                cut = line.find(' ', start + room);
                if (cut == std::string::npos) break;
                next = line.find_first_not_of(' ', cut);
            }
        }
        if (!first) out->append(indent, ' ');
        out->append(line, start, cut - start);
        out->push_back('\n');
        start = next;
        if (start == std::string::npos) return;
        first = false;
    }
    if (!first) out->append(indent, ' ');
    out->append(line, start, std::string::npos);
    out->push_back('\n');
}

}  // namespace

std::shared_ptr<CLI::FormatterBase> MakeHelpFormatter(size_t columns) {
    return std::make_shared<WrappingFormatter>(columns);
}

std::string WrapLines(const std::string& text, size_t columns, size_t hang) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        bool ended = end != std::string::npos;
        if (!ended) end = text.size();
        std::string line = text.substr(at, end - at);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.size() <= columns) {
            out += line;
            if (ended) out.push_back('\n');
        } else {
            WrapLine(line, columns, hang, &out);
            if (!ended) out.pop_back();
        }
        at = end + 1;
    }
    return out;
}
