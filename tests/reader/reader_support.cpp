#include "reader_support.h"

#include "logfile/log_format.h"

bool WriteNumbered(const TestModule& module, const std::string& stem, int from, int to) {
    bool written = true;
    for (int n = from; n < to; ++n) {
        if (module.Write(stem + std::to_string(n)) != 0) written = false;
    }
    return written;
}

std::vector<std::string> Numbered(const std::string& stem, int from, int to) {
    std::vector<std::string> texts;
    for (int n = from; n < to; ++n) texts.push_back(stem + std::to_string(n));
    return texts;
}

std::string TextOfSlot(const char* bytes) {
    std::string text(bytes + SLOTLOG_PREFIX_WIDTH, SLOTLOG_TEXT_WIDTH);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

SnapshotRead ReadSnapshot(const std::string& path, uint32_t bufferSlots) {
    SnapshotRead read;
    std::vector<char> buffer(static_cast<size_t>(bufferSlots) * SLOTLOG_SLOT_SIZE);
    read.result = LogSnapshotOpen(&read.snapshot, path.c_str(), buffer.data(),
                                  static_cast<uint32_t>(buffer.size()));
    if (read.result != LOG_READ_OK) return read;
    LogSlotView view;
    bool gap = false;
    while (LogSnapshotNext(&read.snapshot, &view)) {
        gap = gap || view.afterGap;
        LogLineFields fields;
        if (ParseLogLine(view.bytes, &fields) == LOG_LINE_SEPARATOR) continue;
        read.texts.push_back(TextOfSlot(view.bytes));
        read.slots.push_back(view.slot);
        read.afterGap.push_back(gap);
        gap = false;
    }
    LogSnapshotClose(&read.snapshot);
    return read;
}

