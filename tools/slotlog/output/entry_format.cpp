#include "output/entry_format.h"

#include <stdio.h>
#include <string.h>

#include "input/entry_filter.h"
#include "input/entry_kind.h"
#include "input/local_time.h"
#include "input/time_filter.h"
#include "text/escape.h"

namespace {

const char* LineAt(const LogEntry& entry, uint32_t index) {
    return entry.lines + static_cast<size_t>(index) * SLOTLOG_SLOT_SIZE;
}


template <size_t N>
char* Literal(char* at, const char (&text)[N]) {
    memcpy(at, text, N - 1);
    return at + N - 1;
}

char* Literal(char* at, const char* text) {
    size_t length = strlen(text);
    memcpy(at, text, length);
    return at + length;
}

// Decimal digits, two at a time from a table, straight into the output
// from its last digit back.
char* Number(char* at, uint32_t value) {
    static const char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    uint32_t count = 1;
    for (uint32_t bound = 10; count < 10 && value >= bound; bound *= 10) ++count;
    char* end = at + count;
    char* digit = end;
    while (value >= 100) {
        digit -= 2;
        memcpy(digit, kPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (value >= 10) {
        digit -= 2;
        memcpy(digit, kPairs + 2 * value, 2);
    } else {
        *--digit = static_cast<char>('0' + value);
    }
    return end;
}

// The forms of a UTC time that jq and log pipelines read without help:
// "timestamp_utc" in whole seconds, the only form jq's fromdate takes, and
// "epoch", seconds since 1970 with the hundredths as a fraction.
char* UtcTimes(char* at, int64_t utc) {
    enum : int64_t { kEpochOf2000 = 946684800 };
    std::string utcStamp = FormatStampTime(utc);  // "YY-MM-DD HH:MM:SS.cc"
    if (utc < 0 || utcStamp.size() != SLOTLOG_STAMP_WIDTH) {
        return Literal(at, ",\"timestamp_utc\":null,\"epoch\":null");
    }
    at = Literal(at, ",\"timestamp_utc\":\"20");
    memcpy(at, utcStamp.data(), 8);
    at += 8;
    *at++ = 'T';
    memcpy(at, utcStamp.data() + 9, 8);
    at += 8;
    at = Literal(at, "Z\",\"epoch\":");
    at = Number(at, static_cast<uint32_t>(kEpochOf2000 + utc / 100));
    *at++ = '.';
    *at++ = static_cast<char>('0' + utc % 100 / 10);
    *at++ = static_cast<char>('0' + utc % 10);
    return at;
}

// Copies `length` bytes in pieces of sixteen: up to fifteen more are
// stored, where the output has room for them anyway.
char* CopyRoomy(char* at, const char* bytes, size_t length) {
    for (size_t done = 0; done < length; done += 16) memcpy(at + done, bytes + done, 16);
    return at + length;
}

template <size_t N>
char* JsonField(char* at, const char (&name)[N], const char* text, size_t length) {
    at = Literal(at, name);
    *at++ = '"';
    at = AppendJson(at, text, length);
    *at++ = '"';
    return at;
}

}  // namespace

void EntryPrinter::SetFile(const std::string& name, bool label) {
    file_ = name;
    label_ = label ? name + ": " : std::string();
    jsonStart_.assign(JsonCapacity(name.size()) + 48, '\0');
    char* at = JsonField(&jsonStart_[0], "{\"file\":", name.data(), name.size());
    at = Literal(at, ",\"slots\":[");
    jsonStartLength_ = static_cast<size_t>(at - &jsonStart_[0]);
}

char* EntryPrinter::AppendCached(char* at, CachedNumber* cached, uint32_t value) {
    if (value == cached->value + 1 && value != 0) {
        // The next number: counted up in its digits, as slots mostly come.
        cached->value = value;
        size_t digit = cached->length;
        while (digit > 0 && cached->text[digit - 1] == '9') cached->text[--digit] = '0';
        if (digit > 0) {
            ++cached->text[digit - 1];
        } else {
            memmove(cached->text + 1, cached->text, cached->length++);
            cached->text[0] = '1';
        }
    } else if (value != cached->value) {
        cached->value = value;
        cached->length = static_cast<size_t>(Number(cached->text, value) - cached->text);
    }
    memcpy(at, cached->text, sizeof cached->text);
    return at + cached->length;
}

std::string IdText(uint32_t id) {
    char text[16];
    snprintf(text, sizeof text, "%08X", id);
    return text;
}

const char* LogEntryKindName(uint32_t kind) {
    switch (kind) {
        case LOG_ENTRY_FIRST: return "entry";
        case LOG_ENTRY_CONTINUED: return "continued";
        default: return "raw";
    }
}

// Eight hexadecimal digits, as the file shows ids.
char* HexDigits(char* at, uint32_t id) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int shift = 28; shift >= 0; shift -= 4) *at++ = kDigits[(id >> shift) & 15];
    return at;
}

char* HexId(char* at, uint32_t id) {
    *at++ = '"';
    at = HexDigits(at, id);
    *at++ = '"';
    return at;
}

std::string EntryPrinter::Rfc3339(const char* stamp, int64_t* utc) {
    LogStamp parts;
    if (!ParseTimeStamp(stamp, &parts)) return std::string();
    // The offset changes at most once an hour: kept for the hour.
    if (memcmp(offsetHour_, stamp, sizeof offsetHour_) != 0) {
        memcpy(offsetHour_, stamp, sizeof offsetHour_);
        offset_ = LocalUtcOffsetMinutes(2000 + parts.year, parts.month, parts.day, parts.hour,
                                        parts.minute, parts.second);
    }
    ZonedTime time = {2000 + parts.year, parts.month, parts.day, parts.hour,
                       parts.minute,      parts.second, parts.hundredths, offset_};
    *utc = StampTime(parts) - int64_t{offset_} * 60 * 100;
    return FormatZonedTime(time);
}

char* EntryPrinter::Shown(char* at, const char* text, size_t length) {
    return AppendShownOrRaw(at, text, length, raw_);
}

void EntryPrinter::Print(const LogEntry& entry, const EntryText* text) {
    if (form_ == EntryForm::Lines) {
        PrintLines(entry);
    } else {
        EntryText own = {nullptr, 0};
        if (text == nullptr && (form_ != EntryForm::Json || entry.lineCount == 1)) {
            own = TextOfEntry(entry, &scratch_);
        }
        if (text == nullptr) text = &own;
        if (form_ == EntryForm::Entries) {
            PrintEntry(entry, *text);
        } else if (form_ == EntryForm::Compact) {
            PrintCompact(entry, *text);
        } else {
            PrintJson(entry, *text);
        }
    }
    out_->EndEntry();
}

// A line as it stands: its content without CR LF and the padding.
void EntryPrinter::PrintLine(const char* slot) {
    size_t length = LogSlotContentLength(slot);
    char* at = out_->Reserve(ShownCapacity(label_.size() + length) + 1);
    at = Shown(at, label_.data(), label_.size());
    at = Shown(at, slot, length);
    *at++ = '\n';
    out_->Commit(at);
}

// Columns of a first line that are coloured: the stamp and the module.
enum : size_t { kModuleStart = 52, kModuleEnd = 64 };

char* AppendColouredLine(char* at, const char* line, size_t length, bool first, bool error,
                         bool raw) {
    static const char kDim[] = "\x1b[2m", kBold[] = "\x1b[1m", kRed[] = "\x1b[31m",
                      kReset[] = "\x1b[0m";
    const size_t width = SLOTLOG_PREFIX_WIDTH;
    size_t prefix = length < width ? length : width;
    if (first && prefix == width) {
        at = Literal(at, kDim);
        at = AppendShownOrRaw(at, line, SLOTLOG_STAMP_WIDTH, raw);
        at = Literal(at, kReset);
        at = AppendShownOrRaw(at, line + SLOTLOG_STAMP_WIDTH, kModuleStart - SLOTLOG_STAMP_WIDTH, raw);
        at = Literal(at, kBold);
        at = AppendShownOrRaw(at, line + kModuleStart, kModuleEnd - kModuleStart, raw);
        at = Literal(at, kReset);
        at = AppendShownOrRaw(at, line + kModuleEnd, prefix - kModuleEnd, raw);
    } else {
        at = AppendShownOrRaw(at, line, prefix, raw);
    }
    if (length > prefix) {
        if (error) at = Literal(at, kRed);
        at = AppendShownOrRaw(at, line + prefix, length - prefix, raw);
        if (error) at = Literal(at, kReset);
    }
    return at;
}

char* AppendRedText(char* at, const char* text, size_t length, bool raw) {
    at = Literal(at, "\x1b[31m");
    at = AppendShownOrRaw(at, text, length, raw);
    return Literal(at, "\x1b[0m");
}

void EntryPrinter::PrintColouredLine(const char* slot, bool first, bool error) {
    size_t length = LogSlotContentLength(slot);
    char* at = out_->Reserve(ShownCapacity(label_.size() + length) + kColouredLineExtra);
    at = Shown(at, label_.data(), label_.size());
    at = AppendColouredLine(at, slot, length, first, error, raw_);
    *at++ = '\n';
    out_->Commit(at);
}

void EntryPrinter::PrintLines(const LogEntry& entry) {
    if (colour_) {
        bool first = entry.kind == LOG_ENTRY_FIRST;
        bool error = first && IsErrorEntry(entry.fields);
        for (uint32_t i = 0; i < entry.lineCount; ++i) {
            PrintColouredLine(LineAt(entry, i), first && i == 0, error);
        }
        return;
    }
    for (uint32_t i = 0; i < entry.lineCount; ++i) PrintLine(LineAt(entry, i));
}

uint64_t EntryPrinter::PrintSlotLines(LogSnapshot* snapshot) {
    LogSlotRun run;
    uint64_t unparsed = 0;
    LogLineFields fields;
    while (!out_->Failed() && LogSnapshotRun(snapshot, &run)) {
        for (uint32_t i = 0; i < run.count; ++i) {
            const char* slot = run.bytes + static_cast<size_t>(i) * SLOTLOG_SLOT_SIZE;
            uint32_t kind = ParseLogLine(slot, &fields);
            if (kind == LOG_LINE_SEPARATOR) continue;
            if (kind != LOG_LINE_FIRST && kind != LOG_LINE_CONTINUATION) ++unparsed;
            PrintLine(slot);
        }
        LogSnapshotTake(snapshot, run.count);
    }
    return unparsed;
}

void EntryPrinter::PrintEntry(const LogEntry& entry, const EntryText& text) {
    char* at = out_->Reserve(ShownCapacity(label_.size() + SLOTLOG_PREFIX_WIDTH + text.length) + 1);
    at = Shown(at, label_.data(), label_.size());
    if (entry.kind != LOG_ENTRY_RAW) at = Shown(at, entry.lines, SLOTLOG_PREFIX_WIDTH);
    at = Shown(at, text.text, text.length);
    *at++ = '\n';
    out_->Commit(at);
}

void EntryPrinter::PrintCompact(const LogEntry& entry, const EntryText& text) {
    static const char kDim[] = "\x1b[2m", kBold[] = "\x1b[1m", kRed[] = "\x1b[31m",
                      kReset[] = "\x1b[0m";
    size_t blanks = 0;  // the column's indentation is left out: the room is the text's
    while (blanks < text.length && text.text[blanks] == ' ') ++blanks;
    char* at = out_->Reserve(ShownCapacity(label_.size() + kCompactPrefixWidth + text.length) + 40);
    at = Shown(at, label_.data(), label_.size());
    const bool first = entry.kind == LOG_ENTRY_FIRST;
    const bool error = first && IsErrorEntry(entry.fields);
    if (first) {
        const LogLineFields& f = entry.fields;
        if (colour_) at = Literal(at, kDim);
        memcpy(at, f.stamp + 9, 11);  // "HH:MM:SS.cc" of "YY-MM-DD HH:MM:SS.cc"
        at += 11;
        if (colour_) at = Literal(at, kReset);
        *at++ = ' ';
        at = HexDigits(at, f.threadId);
        *at++ = ' ';
        if (colour_) at = Literal(at, kBold);
        size_t module = f.moduleLength < SLOTLOG_COLUMN_WIDTH ? f.moduleLength : SLOTLOG_COLUMN_WIDTH;
        at = Shown(at, f.module, module);
        if (colour_) at = Literal(at, kReset);
        memset(at, ' ', SLOTLOG_COLUMN_WIDTH - module + 1);
        at += SLOTLOG_COLUMN_WIDTH - module + 1;
    } else if (entry.kind == LOG_ENTRY_CONTINUED) {
        memset(at, ' ', kCompactPrefixWidth);
        at += kCompactPrefixWidth;
    }
    if (error && colour_) at = Literal(at, kRed);
    at = Shown(at, text.text + blanks, text.length - blanks);
    if (error && colour_) at = Literal(at, kReset);
    *at++ = '\n';
    out_->Commit(at);
}

void EntryPrinter::PrintJson(const LogEntry& entry, const EntryText& given) {
    const LogLineFields& f = entry.fields;
    bool first = entry.kind == LOG_ENTRY_FIRST;
    size_t names = first ? f.processLength + f.moduleLength + f.sourceLength + SLOTLOG_STAMP_WIDTH
                         : 0;
    EntryText text = given;
    if (text.text == nullptr) text = TextOfEntry(entry, &scratch_);
    size_t room = JsonCapacity(file_.size() + names + 2 * text.length) + 24 * entry.lineCount + 480;
    char* at = out_->Reserve(room);
    at = CopyRoomy(at, jsonStart_.data(), jsonStartLength_);
    for (uint32_t i = 0; i < entry.lineCount; ++i) {
        if (i > 0) *at++ = ',';
        at = AppendCached(at, &slot_, entry.slots[i]);
    }
    at = Literal(at, "],\"kind\":\"");
    at = Literal(at, LogEntryKindName(entry.kind));
    *at++ = '"';
    if (first) {
        // A time stamp that parsed holds digits and separators only.
        at = Literal(at, ",\"time\":\"");
        memcpy(at, f.stamp, SLOTLOG_STAMP_WIDTH);
        at += SLOTLOG_STAMP_WIDTH;
        *at++ = '"';
        at = JsonField(at, ",\"process\":", f.process, f.processLength);
        at = Literal(at, ",\"pid\":");
        at = AppendCached(at, &pid_, f.processId);
        at = Literal(at, ",\"tid\":");
        at = AppendCached(at, &tid_, f.threadId);
        at = JsonField(at, ",\"module\":", f.module, f.moduleLength);
        at = JsonField(at, ",\"source\":", f.source, f.sourceLength);
        at = Literal(at, ",\"line\":");
        at = Number(at, f.sourceLine);
    } else {
        at = Literal(at, ",\"time\":null,\"process\":null,\"pid\":null,\"tid\":null,"
                         "\"module\":null,\"source\":null,\"line\":null");
    }
    at = JsonField(at, ",\"text\":", text.text, text.length);
    // The text without the column's indentation, and what the entry is.
    size_t blanks = 0;
    while (blanks < text.length && text.text[blanks] == ' ') ++blanks;
    at = JsonField(at, ",\"message\":", text.text + blanks, text.length - blanks);
    if (first) {
        EntryParts parts = ReadEntryParts(entry);
        at = Literal(at, ",\"type\":\"");
        at = Literal(at, EntryKindName(parts.kind));
        *at++ = '"';
        int64_t utc = 0;
        std::string timestamp = Rfc3339(f.stamp, &utc);
        at = Literal(at, ",\"timestamp\":");
        if (timestamp.empty()) {
            at = Literal(at, "null,\"timestamp_utc\":null,\"epoch\":null");
        } else {
            at = JsonField(at, "", timestamp.data(), timestamp.size());
            at = UtcTimes(at, utc);
        }
        at = Literal(at, ",\"pid_hex\":");
        at = HexId(at, f.processId);
        at = Literal(at, ",\"tid_hex\":");
        at = HexId(at, f.threadId);
        if (parts.kind == KIND_ERROR) {
            at = JsonField(at, ",\"error_code\":", parts.name.data(), parts.name.size());
        }
    } else {
        at = Literal(at, ",\"type\":null,\"timestamp\":null,\"timestamp_utc\":null,\"epoch\":null,"
                         "\"pid_hex\":null,\"tid_hex\":null");
    }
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
