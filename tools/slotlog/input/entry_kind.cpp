#include "input/entry_kind.h"

#include "entries/entry_layout.h"
#include "init/settings_report.h"
#include "logfile/log_format.h"

namespace {

const size_t kCommentNameWidth = 32;  // a comment's name: its first words, at most this long

char At(std::string_view text, size_t at) { return at < text.size() ? text[at] : ' '; }

bool Blank(std::string_view text, size_t from, size_t to) {
    for (size_t at = from; at < to; ++at) {
        if (At(text, at) != ' ') return false;
    }
    return true;
}

// A right-aligned name column [from, to) followed by a blank: blanks, then
// one run of other characters that ends at the column's edge.
bool NameColumn(std::string_view text, size_t from, size_t to, std::string* name) {
    if (At(text, to - 1) == ' ' || At(text, to) != ' ') return false;
    size_t start = to - 1;
    while (start > from && At(text, start - 1) != ' ') --start;
    if (!Blank(text, from, start)) return false;
    name->assign(text.substr(start, to - start));
    return true;
}

std::string_view TrimRight(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    return text.substr(0, end);
}

// The pieces after their lead-ins. Every piece but the last filled its
// line, trailing blanks included, so a line given without them gets them back.
std::string JoinPieces(const std::vector<std::string_view>& lines, size_t leadIn) {
    std::string joined;
    for (size_t at = 0; at < lines.size(); ++at) {
        std::string_view piece = lines[at].size() > leadIn ? lines[at].substr(leadIn) : "";
        if (at + 1 < lines.size()) {
            joined.append(piece);
            if (leadIn < SLOTLOG_TEXT_WIDTH && piece.size() < SLOTLOG_TEXT_WIDTH - leadIn) {
                joined.append(SLOTLOG_TEXT_WIDTH - leadIn - piece.size(), ' ');
            }
        } else {
            joined.append(TrimRight(piece));
        }
    }
    return joined;
}

// The first words of a text, as many as fit the width; a longer first word is cut.
std::string FirstWords(std::string_view text) {
    std::string words;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        size_t end = at;
        while (end < text.size() && text[end] != ' ') ++end;
        if (end == at) break;
        const size_t room = kCommentNameWidth - (words.empty() ? 0 : words.size() + 1);
        if (end - at > room || words.size() >= kCommentNameWidth) {
            if (words.empty()) words.assign(text.substr(at, kCommentNameWidth));
            break;
        }
        if (!words.empty()) words += ' ';
        words.append(text.substr(at, end - at));
        at = end;
    }
    return words;
}

bool IsSessionStart(std::string_view first) {
    std::string_view text = TrimRight(first);
    ReportSettingParts parts;
    return ParseReportLine(text.data(), static_cast<uint32_t>(text.size()), &parts) ==
           REPORT_LINE_SEPARATOR;
}

}  // namespace

const char* EntryKindName(EntryKindOfText kind) {
    switch (kind) {
        case KIND_FUNCTION: return "function";
        case KIND_PARAMS: return "params";
        case KIND_VARIABLE: return "variable";
        case KIND_COMMENT: return "comment";
        case KIND_ERROR: return "error";
        case KIND_SESSION: return "session";
        case KIND_OTHER: break;
    }
    return "other";
}

EntryParts ReadEntryParts(const std::vector<std::string_view>& lines) {
    EntryParts parts{KIND_OTHER, "", ""};
    const std::string_view first = lines.empty() ? std::string_view() : lines[0];
    const size_t markLength = sizeof ENTRY_ERROR_MARK - 1;
    const size_t paramsHead = NamedValueHeadWidth(ENTRY_PARAMS_INDENT);
    const size_t variableHead = NamedValueHeadWidth(ENTRY_VARIABLE_INDENT);

    if (IsSessionStart(first)) {
        parts.kind = KIND_SESSION;
        parts.name = "log session";
        for (size_t at = 1; at < lines.size(); ++at) {
            if (at > 1) parts.message += '\n';
            std::string_view line = TrimRight(lines[at]);
            while (!line.empty() && line[0] == ' ') line.remove_prefix(1);
            parts.message.append(line);
        }
    } else if (first.substr(0, markLength) == ENTRY_ERROR_MARK) {  // as `cat --errors` tells them
        parts.kind = KIND_ERROR;
        std::string_view code = first.size() > markLength + 1
            ? TrimRight(first.substr(markLength + 1, ENTRY_ERROR_CODE_WIDTH)) : "";
        while (!code.empty() && code[0] == ' ') code.remove_prefix(1);
        parts.name = code.empty() ? "error" : std::string(code);
        parts.message = JoinPieces(lines, ENTRY_ERROR_HEAD_WIDTH);
    } else if (At(first, 0) != ' ') {
        parts.kind = KIND_FUNCTION;
        parts.name.assign(TrimRight(first.substr(0, ENTRY_NAME_WIDTH)));
        parts.message = JoinPieces(lines, 0);
    } else if (Blank(first, 0, ENTRY_PARAMS_INDENT) &&
               NameColumn(first, ENTRY_PARAMS_INDENT, paramsHead - 1, &parts.name)) {
        parts.kind = KIND_PARAMS;
        parts.message = JoinPieces(lines, paramsHead);
    } else if (Blank(first, 0, ENTRY_VARIABLE_INDENT) &&
               NameColumn(first, ENTRY_VARIABLE_INDENT, variableHead - 1, &parts.name)) {
        parts.kind = KIND_VARIABLE;
        parts.message = JoinPieces(lines, variableHead);
    } else if (Blank(first, 0, ENTRY_COMMENT_INDENT)) {
        parts.kind = KIND_COMMENT;
        parts.message = JoinPieces(lines, ENTRY_COMMENT_INDENT);
        parts.name = FirstWords(parts.message);
        if (parts.name.empty()) parts.name = "comment";
    } else {
        parts.message = JoinPieces(lines, 0);
        parts.name = FirstWords(parts.message);
    }
    return parts;
}

EntryParts ReadEntryParts(const LogEntry& entry) {
    std::vector<std::string_view> columns;
    for (uint32_t i = 0; i < entry.lineCount; ++i) {
        const char* line = entry.lines + static_cast<size_t>(i) * SLOTLOG_SLOT_SIZE;
        columns.emplace_back(line + SLOTLOG_PREFIX_WIDTH, SLOTLOG_TEXT_WIDTH);
    }
    return ReadEntryParts(columns);
}

bool ContinuationFits(std::string_view first, std::string_view continuation) {
    std::string_view text = TrimRight(continuation);
    ReportSettingParts report;
    if (ParseReportLine(text.data(), static_cast<uint32_t>(text.size()), &report) != REPORT_LINE_OTHER) {
        return true;
    }
    EntryParts parts = ReadEntryParts(std::vector<std::string_view>{first});
    switch (parts.kind) {
        case KIND_FUNCTION: return false;
        case KIND_PARAMS: return Blank(continuation, 0, NamedValueHeadWidth(ENTRY_PARAMS_INDENT));
        case KIND_VARIABLE: return Blank(continuation, 0, NamedValueHeadWidth(ENTRY_VARIABLE_INDENT));
        case KIND_COMMENT: return Blank(continuation, 0, ENTRY_COMMENT_INDENT);
        case KIND_ERROR: return Blank(continuation, 0, ENTRY_ERROR_HEAD_WIDTH);
        case KIND_SESSION:
        case KIND_OTHER: break;
    }
    return true;
}
