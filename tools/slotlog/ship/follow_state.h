// `slotlog tail --state FILE`: the follower's state kept in a file, so that
// a follower started again goes on after the last entry it delivered.
//
// The file is text, one "name value" per line after the first line
// "slotlog-follow-state 1":
//
//   file app.log              the log file followed, as it was named
//   anchor-slot 812           the last line delivered (0: none yet)
//   anchor-hash 9c1d...       a hash of that line's 200 bytes, in hexadecimal
//   anchor-stamp 26-12-22 20:04:52.78   its entry's time stamp, or nothing
//   look 1 813 2000 401000    the look that delivered it: header valid,
//                             wrap marker, lines, bytes
//   held 0 0                  the newest line, when its entry was held back
//   seen 1
//   unavailable 0
//   check 5be0...             a hash of every line before, in hexadecimal
//
// It is replaced whole (a new file, then a rename), so a crash leaves the
// old or the new state.
#ifndef SLOTLOG_TOOLS_FOLLOW_STATE_H
#define SLOTLOG_TOOLS_FOLLOW_STATE_H

#include <deque>
#include <string>

#include "ship/follow_sink.h"
#include "reader/log_follower.h"

enum class StateLoad { Loaded, Missing, Failed };

// Reads the state saved for `logPath`. Failed, with the reason, for a file
// that cannot be read, is not a state file, or belongs to another log file.
StateLoad LoadFollowState(const std::string& statePath, const std::string& logPath,
                          LogFollowState* state, std::string* error);

std::string FormatFollowState(const LogFollowState& state, const std::string& logPath);

// Passes entries and events on to the sink that delivers them and keeps
// track of what the state file must say: the state after the last entry
// the sink confirmed (a collector's receipt, for shipping), or after the
// last look that ran to its end once all its entries are confirmed.
class StateKeeper : public ForwardingSink {
public:
    StateKeeper(FollowSink* inner, const LogFollowState* live, const std::string& statePath,
                const std::string& logPath);

    void Entry(const LogEntry& entry) override;
    void Event(uint32_t event, uint64_t count, uint32_t atLeast, uint32_t reason) override;

    // Writes the state file when its contents changed: the live state once
    // a look ran to its end (`complete`), else the state after the last
    // entry delivered. False with the reason when it cannot be written.
    bool Save(bool complete, std::string* error);

private:
    const LogFollowState* live_;
    LogFollowState delivered_;
    // The state after each entry taken but not confirmed yet, oldest first.
    struct Unconfirmed {
        uint64_t ticket;
        LogFollowState state;
    };
    std::deque<Unconfirmed> unconfirmed_;
    std::string statePath_;
    std::string logPath_;
    std::string written_;
};

#endif  // SLOTLOG_TOOLS_FOLLOW_STATE_H
