#include "timeline.h"

#include <string.h>

#include <unordered_map>

namespace {

// Days from 2000-01-01 to the date (proleptic Gregorian calendar).
int64_t DaysSince2000(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = year / 400;  // years here are positive
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 730425;  // 730425: 0000-03-01 to 2000-01-01
}

int Digits(const std::string& text, size_t at, int64_t* value) {
    if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' ||
        text[at + 1] > '9') {
        return 0;
    }
    *value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return 1;
}

}  // namespace

int TimeStampMicroseconds(const std::string& stamp, int64_t* us) {
    // "YY-MM-DD HH:MM:SS.cc": two digits at every third character.
    static const char kSeparators[] = "-- ::.";
    int64_t field[7];
    if (stamp.size() != 20) return 0;
    for (size_t at = 0; at < 7; ++at) {
        if (!Digits(stamp, at * 3, &field[at])) return 0;
        if (at < 6 && stamp[at * 3 + 2] != kSeparators[at]) return 0;
    }
    if (field[1] < 1 || field[1] > 12 || field[2] < 1 || field[2] > 31) return 0;
    const int64_t days = DaysSince2000(2000 + field[0], field[1], field[2]);
    const int64_t seconds = days * 86400 + field[3] * 3600 + field[4] * 60 + field[5];
    *us = seconds * 1000000 + field[6] * 10000;
    return 1;
}

void PlaceOnTimeline(Timeline* timeline) {
    std::vector<TimelineEntry>& entries = timeline->entries;
    int64_t earliest = 0, latest = 0;
    size_t first = 0, last = 0;
    for (size_t at = 0; at < entries.size(); ++at) {
        if (!TimeStampMicroseconds(entries[at].time, &entries[at].stampUs)) entries[at].stampUs = 0;
        if (at == 0 || entries[at].stampUs < earliest) earliest = entries[at].stampUs, first = at;
        if (at == 0 || entries[at].stampUs > latest) latest = entries[at].stampUs, last = at;
    }
    std::unordered_map<uint64_t, uint64_t> previous;  // thread -> its last place
    timeline->errors = 0;
    for (TimelineFile& file : timeline->files) file.entries = file.errors = 0;
    std::vector<int64_t> fileFirst(timeline->files.size()), fileLast(timeline->files.size());
    for (TimelineEntry& entry : entries) {
        uint64_t place = static_cast<uint64_t>(entry.stampUs - earliest);
        const uint64_t thread = static_cast<uint64_t>(entry.pidNumber) << 32 | entry.tidNumber;
        auto found = previous.find(thread);
        if (found != previous.end() && found->second >= place) place = found->second + 1;
        previous[thread] = place;
        entry.us = place;

        const int error = entry.parts.kind == KIND_ERROR ? 1 : 0;
        timeline->errors += error;
        if (entry.file >= timeline->files.size()) continue;
        TimelineFile& file = timeline->files[entry.file];
        if (file.entries == 0 || entry.stampUs < fileFirst[entry.file]) {
            fileFirst[entry.file] = entry.stampUs;
            file.first = entry.time;
        }
        if (file.entries == 0 || entry.stampUs > fileLast[entry.file]) {
            fileLast[entry.file] = entry.stampUs;
            file.last = entry.time;
        }
        file.entries += 1;
        file.errors += error;
    }
    timeline->first = entries.empty() ? "" : entries[first].time;
    timeline->last = entries.empty() ? "" : entries[last].time;
    timeline->spanUs = static_cast<uint64_t>(latest - earliest);
}

void OutputText(TimelineOutput* output, const std::string& text) {
    output->pending += text;
    if (output->pending.size() >= (1u << 20)) OutputFlush(output);
}

void OutputFlush(TimelineOutput* output) {
    if (!output->pending.empty() &&
        fwrite(output->pending.data(), 1, output->pending.size(), output->file) != output->pending.size()) {
        output->failed = 1;
    }
    output->pending.clear();
}
