/*
 * Turns the raw content of a log file into lists of numbers per writer, in the order they were
 * written. TakeCensus finds the oldest slot from the wrap marker and sorts the slots into
 * separators, writer lines and broken ones, with ParseWriterLine deciding between the last two.
 * BrokenRuns then looks for breaks in those lists and depends on that order.
 */
#include "log_census.h"

#include <cctype>
#include <sstream>

#include "log_test_module.h"

namespace {

// Does not check that the pattern fits into `text`, so the caller tests the length first.
bool Matches(const std::string& text, size_t at, const char* pattern) {
    // '9' a digit, 'X' an upper-case hexadecimal digit, anything else itself.
    for (size_t i = 0; pattern[i] != '\0'; ++i) {
        char c = text[at + i];
        bool ok = pattern[i] == '9'   ? isdigit(static_cast<unsigned char>(c)) != 0
                  : pattern[i] == 'X' ? isxdigit(static_cast<unsigned char>(c)) && !islower(c)
                                      : c == pattern[i];
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool ParseWriterLine(const std::string& line, std::string* writer, int* number) {
    if (line.size() != 200 || !Matches(line, 0, "99-99-99 99:99:99.99 ") ||
        !Matches(line, 33, " XXXXXXXX XXXXXXXX ") || !Matches(line, 77, " 99999 ") ||
        line.compare(198, 2, "\r\n") != 0 || line[64] != ' ') {
        return false;
    }
    // Bytes 84 to 197 are the text column; a third word in it rejects the line.
    std::istringstream text(line.substr(84, 114));
    std::string rest;
    if (!(text >> *writer >> *number) || (text >> rest)) return false;
    return writer->size() >= 4 && (*writer)[0] == 'w' && writer->find('.') != std::string::npos;
}

Census TakeCensus(const std::string& content) {
    Census census;
    size_t slots = SlotCount(content);
    long long marker = MarkerOf(content);
    // Marker 3 of 5 slots starts at 3 % 5 + 1 = 4 and visits 4, 5, 1, 2, 3; marker 5 starts at 1.
    size_t first = marker > 0 && static_cast<size_t>(marker) <= slots
                       ? static_cast<size_t>(marker) % slots + 1
                       : 1;
    for (size_t i = 0; i < slots; ++i) {
        size_t slot = (first - 1 + i) % slots + 1;
        std::string line = SlotOf(content, slot);
        std::string writer;
        int number = 0;
        if (IsSeparator(line)) {
            census.separators.push_back(slot);
        } else if (ParseWriterLine(line, &writer, &number)) {
            census.linesByWriter[writer].push_back(number);
        } else {
            census.broken.push_back(slot);
        }
    }
    return census;
}

std::vector<std::string> BrokenRuns(const Census& census) {
    std::vector<std::string> broken;
    for (const auto& [writer, numbers] : census.linesByWriter) {
        for (size_t i = 1; i < numbers.size(); ++i) {
            if (numbers[i] != numbers[i - 1] + 1) {
                std::string all = writer + ":";
                for (int n : numbers) all += " " + std::to_string(n);
                broken.push_back(all);
                break;
            }
        }
    }
    return broken;
}
