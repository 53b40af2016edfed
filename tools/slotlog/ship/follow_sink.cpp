#include "ship/follow_sink.h"

namespace {

void OnEntry(void* context, const LogEntry* entry) {
    static_cast<FollowSink*>(context)->Entry(*entry);
}

void OnEvent(void* context, uint32_t event, uint64_t count, uint32_t atLeast, uint32_t reason) {
    static_cast<FollowSink*>(context)->Event(event, count, atLeast, reason);
}

}  // namespace

LogFollowSink FollowSink::Bind() { return {this, OnEntry, OnEvent}; }

std::string DescribeFollowEvent(uint32_t event, uint64_t count, uint32_t atLeast,
                                uint32_t reason) {
    switch (event) {
        case LOG_FOLLOW_GONE:
            return std::string("the file cannot be read (") + LogReadResultText(reason) +
                   "); waiting for it";
        case LOG_FOLLOW_DAMAGED:
            return "the file's header is not valid; waiting for a writer to start it afresh";
        case LOG_FOLLOW_RESTARTED: return "the file was started afresh";
        case LOG_FOLLOW_CUT:
            return "the file was cut short by another program" +
                   (count > 0 ? ": " + std::to_string(count) +
                                    (count == 1 ? " line" : " lines") + " already shown are gone"
                              : std::string()) +
                   "; going on after the last entry still there";
        default:
            // A count the follower could only bound: the ring went round
            // between two looks, and how often no look can tell.
            return std::string(atLeast ? "at least " : "") + std::to_string(count) +
                   (count == 1 ? " line" : " lines") + " lost to the ring" +
                   (atLeast ? " (writers went round it between two looks; any number of "
                              "rounds more may be lost: look more often, --interval)"
                            : "");
    }
}

PrintingSink::PrintingSink(Output* out, EntryForm form, bool raw, const std::string& path)
    : printer_(out, form, raw) {
    printer_.SetFile(path, false);
}

void PrintingSink::Entry(const LogEntry& entry) { printer_.Print(entry); }

void PrintingSink::Event(uint32_t event, uint64_t count, uint32_t atLeast, uint32_t reason) {
    printer_.Notice(DescribeFollowEvent(event, count, atLeast, reason));
}
