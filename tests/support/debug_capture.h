// Reads the real debugger output channel while an object of this class
// lives: the monitor socket on Linux, the DBWIN_BUFFER protocol on Windows.
// Only strings sent by this process are kept, unless every sender's are
// asked for.
#ifndef SLOTLOG_TESTS_DEBUG_CAPTURE_H
#define SLOTLOG_TESTS_DEBUG_CAPTURE_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

class DebugCapture {
public:
    enum Senders { kThisProcess, kEverySender };
    // Strings as a plain viewer shows them (a sender's count of dropped
    // strings a string of its own), or with the counts taken apart.
    enum Counts { kCountsTakenApart, kAsSent };
    // With `perStringMs` a slow viewer: it takes that long over each string.
    explicit DebugCapture(Senders senders = kThisProcess, int perStringMs = 0,
                          Counts counts = kCountsTakenApart);
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    // False when the channel could not be bound (tests then fail loudly).
    bool Active() const;

    // Every string received so far, in order of arrival. Waits up to
    // `settleMs` for strings still in flight.
    std::vector<std::string> Strings(int settleMs = 200);

    // Strings() until `count` have arrived or `timeoutMs` has passed.
    std::vector<std::string> WaitFor(size_t count, int timeoutMs = 5000);

    // Each kept string so far with its sender and the count of strings the
    // sender dropped just before it; a count that came alone, as its sender
    // was unloaded or ended, with the empty text.
    struct Received {
        uint32_t sender;
        uint32_t missed;
        std::string text;
    };
    std::vector<Received> WithSenders();

    // Waits until no string has come for `quietMs` and nothing is left
    // waiting on the channel.
    void WaitUntilQuiet(int quietMs);

    struct Channel;

private:
    std::unique_ptr<Channel> channel_;
};

// A viewer that has stopped reading, while an object of this class lives: on
// Linux the monitor socket bound and never read, so that its queue fills; on
// Windows the DBWIN buffer taken for one string and never handed back.
class StalledViewer {
public:
    StalledViewer();
    ~StalledViewer();
    StalledViewer(const StalledViewer&) = delete;
    StalledViewer& operator=(const StalledViewer&) = delete;

    // False when the channel could not be bound (tests then fail loudly).
    bool Active() const;

    struct Channel;

private:
    std::unique_ptr<Channel> channel_;
};

#endif  // SLOTLOG_TESTS_DEBUG_CAPTURE_H
