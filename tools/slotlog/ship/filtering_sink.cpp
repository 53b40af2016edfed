#include "ship/filtering_sink.h"

#include "text/escape.h"

void FilteringSink::Entry(const LogEntry& entry) {
    EntryText text = {nullptr, 0};
    if (filter_->NeedsText()) text = TextOfEntry(entry, &joined_);
    if (!filter_->Matches(entry, text)) return;
    ++matched_;
    if (skip_ > 0) {
        --skip_;
        return;
    }
    if (inner_ != nullptr) inner_->Entry(entry);
}

void FilteringSink::Event(uint32_t event, uint64_t count, uint32_t atLeast, uint32_t reason) {
    if (inner_ != nullptr) inner_->Event(event, count, atLeast, reason);
}

void FileHeaderSink::Header() {
    if (*current_ == index_) return;
    out_->Write(std::string(*current_ == static_cast<size_t>(-1) ? "" : "\n") + "==> " +
                ShownText(name_) + " <==\n");
    *current_ = index_;
}

void FileHeaderSink::Entry(const LogEntry& entry) {
    Header();
    inner_->Entry(entry);
}

void FileHeaderSink::Event(uint32_t event, uint64_t count, uint32_t atLeast, uint32_t reason) {
    Header();
    inner_->Event(event, count, atLeast, reason);
}
