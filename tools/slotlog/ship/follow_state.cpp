#include "ship/follow_state.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <map>

#include "ship/text_hash.h"
#include "system/durable_file.h"

namespace {

const char kFirstLine[] = "slotlog-follow-state 1";
const size_t kLargestStateFile = 64 * 1024;

const char kCheckName[] = "check ";

// The check line holds a hash of every line before it: a state edited or
// damaged by hand is refused, not taken for a place in the log that would
// deliver again what went out long ago.
std::string CheckLine(const std::string& body) {
    return kCheckName + HashText(TextHash(body.data(), body.size())) + "\n";
}

// The contents without their last line, when that is the check line that
// fits them.
bool CheckHolds(const std::string& contents, std::string* body) {
    if (contents.empty() || contents.back() != '\n') return false;
    size_t start = contents.rfind('\n', contents.size() - 2);
    start = start == std::string::npos ? 0 : start + 1;
    *body = contents.substr(0, start);
    return contents.compare(start, std::string::npos, CheckLine(*body)) == 0;
}

// "name value" lines, the value being the rest of the line.
std::map<std::string, std::string> Fields(const std::string& contents) {
    std::map<std::string, std::string> fields;
    size_t at = contents.find('\n');
    while (at != std::string::npos && at + 1 < contents.size()) {
        size_t start = at + 1;
        at = contents.find('\n', start);
        std::string line = contents.substr(start, at == std::string::npos ? at : at - start);
        size_t blank = line.find(' ');
        if (blank == std::string::npos) {
            fields[line] = "";
        } else {
            fields[line.substr(0, blank)] = line.substr(blank + 1);
        }
    }
    return fields;
}

bool ParseState(const std::map<std::string, std::string>& fields, LogFollowState* state) {
    auto value = [&](const char* name) -> const char* {
        auto found = fields.find(name);
        return found == fields.end() ? nullptr : found->second.c_str();
    };
    const char* slot = value("anchor-slot");
    const char* hash = value("anchor-hash");
    const char* stamp = value("anchor-stamp");
    const char* look = value("look");
    const char* held = value("held");
    const char* seen = value("seen");
    const char* unavailable = value("unavailable");
    if (!slot || !hash || !stamp || !look || !held || !seen || !unavailable) return false;
    memset(state, 0, sizeof *state);
    unsigned long long size = 0;
    char end;
    if (sscanf(slot, "%" SCNu32 "%c", &state->anchorSlot, &end) != 1 ||
        sscanf(hash, "%" SCNx64 "%c", &state->anchorHash, &end) != 1 ||
        sscanf(look, "%" SCNu32 " %" SCNu32 " %" SCNu32 " %llu%c", &state->look.headerValid,
               &state->look.marker, &state->look.count, &size, &end) != 4 ||
        sscanf(held, "%" SCNu32 " %" SCNx64 "%c", &state->heldSlot, &state->heldHash, &end) != 2 ||
        sscanf(seen, "%" SCNu32 "%c", &state->seen, &end) != 1 ||
        sscanf(unavailable, "%" SCNu32 "%c", &state->unavailable, &end) != 1) {
        return false;
    }
    state->look.size = size;
    size_t stampLength = strlen(stamp);
    if (stampLength != 0 && stampLength != SLOTLOG_STAMP_WIDTH) return false;
    memcpy(state->anchorStamp, stamp, stampLength + 1);
    return true;
}

}  // namespace

StateLoad LoadFollowState(const std::string& statePath, const std::string& logPath,
                          LogFollowState* state, std::string* error) {
    std::string contents;
    SmallFileRead read = ReadSmallFile(statePath, kLargestStateFile, &contents, error,
                                       /*ownOnly=*/true);
    if (read == SmallFileRead::Missing) return StateLoad::Missing;
    if (read == SmallFileRead::Failed) return StateLoad::Failed;
    std::string body;
    if (contents.compare(0, sizeof kFirstLine - 1, kFirstLine) == 0 &&
        !CheckHolds(contents, &body)) {
        *error = statePath + " was altered or damaged (its check line does not fit); remove it "
                 "to start afresh";
        return StateLoad::Failed;
    }
    contents = body;
    std::map<std::string, std::string> fields = Fields(contents);
    if (contents.compare(0, sizeof kFirstLine - 1, kFirstLine) != 0 ||
        contents.size() == sizeof kFirstLine - 1 || contents[sizeof kFirstLine - 1] != '\n' ||
        !ParseState(fields, state)) {
        *error = statePath + " is not a state file of slotlog tail";
        return StateLoad::Failed;
    }
    if (fields["file"] != logPath) {
        *error = statePath + " is the state of following " + fields["file"] + ", not " + logPath;
        return StateLoad::Failed;
    }
    return StateLoad::Loaded;
}

std::string FormatFollowState(const LogFollowState& state, const std::string& logPath) {
    char numbers[512];
    snprintf(numbers, sizeof numbers,
             "anchor-slot %" PRIu32 "\nanchor-hash %016" PRIx64 "\nanchor-stamp %s\n"
             "look %" PRIu32 " %" PRIu32 " %" PRIu32 " %llu\nheld %" PRIu32 " %016" PRIx64
             "\nseen %" PRIu32 "\nunavailable %" PRIu32 "\n",
             state.anchorSlot, state.anchorHash, state.anchorStamp, state.look.headerValid,
             state.look.marker, state.look.count,
             static_cast<unsigned long long>(state.look.size), state.heldSlot, state.heldHash,
             state.seen, state.unavailable);
    std::string body = std::string(kFirstLine) + "\nfile " + logPath + "\n" + numbers;
    return body + CheckLine(body);
}

StateKeeper::StateKeeper(FollowSink* inner, const LogFollowState* live,
                         const std::string& statePath, const std::string& logPath)
    : ForwardingSink(inner), live_(live), statePath_(statePath), logPath_(logPath) {
    memset(&delivered_, 0, sizeof delivered_);
}

void StateKeeper::Entry(const LogEntry& entry) {
    inner_->Entry(entry);
    // The follower counts the entry as delivered while the sink has it; the
    // state counts it once the sink confirms it.
    if (inner_->Delivered()) unconfirmed_.push_back({inner_->Ticket(), *live_});
}

void StateKeeper::Event(uint32_t event, uint64_t count, uint32_t atLeast, uint32_t reason) {
    inner_->Event(event, count, atLeast, reason);
}

bool StateKeeper::Save(bool complete, std::string* error) {
    uint64_t confirmed = inner_->Confirmed();
    while (!unconfirmed_.empty() && unconfirmed_.front().ticket <= confirmed) {
        delivered_ = unconfirmed_.front().state;
        unconfirmed_.pop_front();
    }
    if (complete && unconfirmed_.empty()) delivered_ = *live_;
    if (!delivered_.seen) return true;  // nothing read yet: nothing to keep
    std::string contents = FormatFollowState(delivered_, logPath_);
    if (contents == written_) return true;
    if (!ReplaceFileContents(statePath_, contents, error)) return false;
    written_ = contents;
    return true;
}
