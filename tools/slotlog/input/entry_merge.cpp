#include "input/entry_merge.h"

#include "input/time_filter.h"

// `timed`: the time is needed (several files merged).
void EntryMerge::Source::Advance(bool timed) {
    has = input.Next(&entry);
    int64_t stamp;
    if (timed && has && entry.kind == LOG_ENTRY_FIRST && StampTime(entry.fields.stamp, &stamp)) {
        time = stamp;
    }
}

bool EntryMerge::Open(const std::vector<std::string>& paths) {
    bool all = true;
    for (const std::string& path : paths) {
        auto input = std::make_unique<Source>();
        uint32_t result = input->input.Open(path);
        if (result != LOG_READ_OK) {
            ReportOpenFailure(path, result);
            all = false;
            continue;
        }
        inputs_.push_back(std::move(input));
    }
    return all;
}

void EntryMerge::PrepareFilter(EntryFilter* filter) {
    if (!filter->NeedsNewest()) return;
    int64_t newest = INT64_MIN;
    for (auto& input : inputs_) {
        int64_t time;
        if (NewestStampTime(&input->input, &time) && time > newest) newest = time;
    }
    filter->SetNewest(newest == INT64_MIN ? 0 : newest);
}

bool EntryMerge::Next(const EntryFilter& filter, bool withText, MergedEntry* merged) {
    const bool merging = inputs_.size() > 1;
    if (!started_) {
        for (auto& input : inputs_) input->Advance(merging);
        started_ = true;
    }
    if (taken_ != nullptr) taken_->Advance(merging);
    taken_ = nullptr;
    const bool join = withText || filter.NeedsText();
    for (;;) {
        // The earliest entry at hand; of equal ones, the first file's.
        Source* next = nullptr;
        size_t index = 0;
        for (size_t i = 0; i < inputs_.size(); ++i) {
            Source* input = inputs_[i].get();
            if (input->has && (next == nullptr || input->time < next->time)) next = input, index = i;
        }
        if (next == nullptr) return false;
        EntryText text = {nullptr, 0};
        if (join) text = TextOfEntry(next->entry, &joined_);
        if (filter.Matches(next->entry, text)) {
            *merged = {&next->entry, index, text};
            taken_ = next;
            return true;
        }
        next->Advance(merging);
    }
}

void EntryMerge::ReportShortfalls() {
    for (auto& input : inputs_) input->input.ReportShortfall();
}
