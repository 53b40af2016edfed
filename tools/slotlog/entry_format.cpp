#include "entry_format.h"

#include <stdio.h>
#include <string.h>

#include "escape.h"

namespace {

const char* LineAt(const LogEntry& entry, uint32_t index) {
    return entry.lines + static_cast<size_t>(index) * SLOTLOG_SLOT_SIZE;
}

// A line as it stands: its content without CR LF and the blanks padding it.
void LineContent(const LogEntry& entry, uint32_t index, const char** text, size_t* length) {
    if (entry.kind == LOG_ENTRY_RAW) {
        *text = entry.fields.text;
        *length = entry.fields.textLength;
        return;
    }
    *text = LineAt(entry, index);
    *length = LogTrimmedLength(*text, SLOTLOG_LINE_CONTENT);
}

const char* KindName(uint32_t kind) {
    switch (kind) {
        case LOG_ENTRY_FIRST: return "entry";
        case LOG_ENTRY_CONTINUED: return "continued";
        default: return "raw";
    }
}

char* Literal(char* at, const char* text) {
    size_t length = strlen(text);
    memcpy(at, text, length);
    return at + length;
}

char* Number(char* at, unsigned long long value) {
    return at + snprintf(at, 24, "%llu", value);
}

char* JsonField(char* at, const char* name, const char* text, size_t length) {
    at = Literal(at, name);
    *at++ = '"';
    at = AppendJson(at, text, length);
    *at++ = '"';
    return at;
}

}  // namespace

void JoinEntryText(const LogEntry& entry, std::string* scratch) {
    scratch->clear();
    if (entry.kind == LOG_ENTRY_RAW) {
        scratch->assign(entry.fields.text, entry.fields.textLength);
        return;
    }
    // The lead-in of the continuation lines: the blanks they all begin with.
    uint32_t first = entry.kind == LOG_ENTRY_FIRST ? 1 : 0;
    uint32_t leadIn = SLOTLOG_TEXT_WIDTH;
    for (uint32_t i = first; i < entry.lineCount; ++i) {
        const char* column = LineAt(entry, i) + SLOTLOG_PREFIX_WIDTH;
        uint32_t blanks = 0;
        while (blanks < SLOTLOG_TEXT_WIDTH && column[blanks] == ' ') ++blanks;
        if (blanks < SLOTLOG_TEXT_WIDTH && blanks < leadIn) leadIn = blanks;
    }
    bool full = false;  // the line before filled its column
    for (uint32_t i = 0; i < entry.lineCount; ++i) {
        const char* column = LineAt(entry, i) + SLOTLOG_PREFIX_WIDTH;
        uint32_t skip = i >= first && leadIn < SLOTLOG_TEXT_WIDTH ? leadIn : 0;
        uint32_t length = LogTrimmedLength(column, SLOTLOG_TEXT_WIDTH);
        if (length > skip) {
            // A text cut at the column goes straight on; separate lines get
            // one blank between.
            if (!scratch->empty() && !full) scratch->push_back(' ');
            scratch->append(column + skip, length - skip);
        }
        full = column[SLOTLOG_TEXT_WIDTH - 1] != ' ';
    }
}

void EntryPrinter::SetFile(const std::string& name, bool label) {
    file_ = name;
    label_ = label ? name + ": " : std::string();
}

char* EntryPrinter::Shown(char* at, const char* text, size_t length) {
    if (!raw_) return AppendShown(at, text, length);
    memcpy(at, text, length);
    return at + length;
}

void EntryPrinter::Print(const LogEntry& entry, const std::string* joined) {
    if (form_ == EntryForm::Lines) {
        PrintLines(entry);
    } else {
        if (joined == nullptr) {
            JoinEntryText(entry, &scratch_);
            joined = &scratch_;
        }
        if (form_ == EntryForm::Entries) {
            PrintEntry(entry, *joined);
        } else {
            PrintJson(entry, *joined);
        }
    }
    out_->EndEntry();
}

void EntryPrinter::PrintLines(const LogEntry& entry) {
    size_t label = ShownCapacity(label_.size());
    for (uint32_t i = 0; i < entry.lineCount; ++i) {
        const char* text;
        size_t length;
        LineContent(entry, i, &text, &length);
        char* at = out_->Reserve(label + ShownCapacity(length) + 1);
        at = Shown(at, label_.data(), label_.size());
        at = Shown(at, text, length);
        *at++ = '\n';
        out_->Commit(at);
    }
}

void EntryPrinter::PrintEntry(const LogEntry& entry, const std::string& joined) {
    char* at = out_->Reserve(ShownCapacity(label_.size() + SLOTLOG_PREFIX_WIDTH + joined.size()) + 1);
    at = Shown(at, label_.data(), label_.size());
    if (entry.kind != LOG_ENTRY_RAW) at = Shown(at, entry.lines, SLOTLOG_PREFIX_WIDTH);
    at = Shown(at, joined.data(), joined.size());
    *at++ = '\n';
    out_->Commit(at);
}

void EntryPrinter::PrintJson(const LogEntry& entry, const std::string& joined) {
    const LogLineFields& f = entry.fields;
    bool first = entry.kind == LOG_ENTRY_FIRST;
    size_t names = first ? f.processLength + f.moduleLength + f.sourceLength + SLOTLOG_STAMP_WIDTH
                         : 0;
    size_t room = JsonCapacity(file_.size() + names + joined.size()) + 24 * entry.lineCount + 256;
    char* at = out_->Reserve(room);
    at = JsonField(at, "{\"file\":", file_.data(), file_.size());
    at = Literal(at, ",\"slots\":[");
    for (uint32_t i = 0; i < entry.lineCount; ++i) {
        if (i > 0) *at++ = ',';
        at = Number(at, entry.slots[i]);
    }
    at = Literal(at, "],\"kind\":\"");
    at = Literal(at, KindName(entry.kind));
    *at++ = '"';
    if (first) {
        at = JsonField(at, ",\"time\":", f.stamp, SLOTLOG_STAMP_WIDTH);
        at = JsonField(at, ",\"process\":", f.process, f.processLength);
        at = Literal(at, ",\"pid\":");
        at = Number(at, f.processId);
        at = Literal(at, ",\"tid\":");
        at = Number(at, f.threadId);
        at = JsonField(at, ",\"module\":", f.module, f.moduleLength);
        at = JsonField(at, ",\"source\":", f.source, f.sourceLength);
        at = Literal(at, ",\"line\":");
        at = Number(at, f.sourceLine);
    } else {
        at = Literal(at, ",\"time\":null,\"process\":null,\"pid\":null,\"tid\":null,"
                         "\"module\":null,\"source\":null,\"line\":null");
    }
    at = JsonField(at, ",\"text\":", joined.data(), joined.size());
    at = Literal(at, "}\n");
    out_->Commit(at);
}

void EntryPrinter::Notice(const std::string& text) {
    if (form_ == EntryForm::Json) {
        char* at = out_->Reserve(JsonCapacity(file_.size() + text.size()) + 64);
        at = JsonField(at, "{\"file\":", file_.data(), file_.size());
        at = JsonField(at, ",\"kind\":\"notice\",\"text\":", text.data(), text.size());
        at = Literal(at, "}\n");
        out_->Commit(at);
    } else {
        std::string line = "-- " + text + " --";
        char* at = out_->Reserve(ShownCapacity(label_.size() + line.size()) + 1);
        at = Shown(at, label_.data(), label_.size());
        at = AppendShown(at, line.data(), line.size());
        *at++ = '\n';
        out_->Commit(at);
    }
    out_->EndEntry();
}
