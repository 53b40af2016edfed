// Where `slotlog tail` delivers what it reads: each entry, and each thing
// the follower has to say about the file (lines lost to the ring, the file
// started afresh, gone or damaged). The printing sink writes them to
// standard output; other sinks can ship them elsewhere.
#ifndef SLOTLOG_TOOLS_FOLLOW_SINK_H
#define SLOTLOG_TOOLS_FOLLOW_SINK_H

#include <stdint.h>

#include <string>

#include "output/entry_format.h"
#include "output/output.h"
#include "reader/log_follower.h"

class FollowSink {
public:
    virtual ~FollowSink() = default;
    virtual void Entry(const LogEntry& entry) = 0;
    // A LogFollowEvent, with the follower's count and reason.
    virtual void Event(uint32_t event, uint64_t count, uint32_t atLeast, uint32_t reason) = 0;
    // Whether the last entry reached its destination (a sink that was told
    // to stop may drop it).
    virtual bool Delivered() const { return true; }
    // The number of the last entry taken, and how many of the first ones
    // are known to have arrived: a sink that ships entries confirms them
    // later than it takes them.
    virtual uint64_t Ticket() const { return 0; }
    virtual uint64_t Confirmed() { return 0; }
    // Waits at most `timeoutMs` for the confirmation of every entry taken.
    virtual void Settle(uint32_t timeoutMs) { (void)timeoutMs; }
    // True once the sink can deliver nothing more (its collector refused).
    virtual bool Failed() const { return false; }

    // The reader's sink, calling this one.
    LogFollowSink Bind();
};

// A sink that passes what it takes on to another one (`inner`, which may be
// null for one that only counts), and answers for it what a sink is asked.
class ForwardingSink : public FollowSink {
public:
    explicit ForwardingSink(FollowSink* inner) : inner_(inner) {}
    bool Delivered() const override { return inner_ == nullptr || inner_->Delivered(); }
    uint64_t Ticket() const override { return inner_ ? inner_->Ticket() : 0; }
    uint64_t Confirmed() override { return inner_ ? inner_->Confirmed() : 0; }
    void Settle(uint32_t timeoutMs) override {
        if (inner_) inner_->Settle(timeoutMs);
    }
    bool Failed() const override { return inner_ && inner_->Failed(); }

protected:
    FollowSink* inner_;
};

// What a follower event says, for people: "at least 12 lines lost to the
// ring", "the file was started afresh", ...
std::string DescribeFollowEvent(uint32_t event, uint64_t count, uint32_t atLeast,
                                uint32_t reason);

class PrintingSink : public FollowSink {
public:
    PrintingSink(Output* out, EntryForm form, bool raw, const std::string& path);
    void Entry(const LogEntry& entry) override;
    void Event(uint32_t event, uint64_t count, uint32_t atLeast, uint32_t reason) override;
    void SetColour(bool on) { printer_.SetColour(on); }

private:
    EntryPrinter printer_;
};

#endif  // SLOTLOG_TOOLS_FOLLOW_SINK_H
