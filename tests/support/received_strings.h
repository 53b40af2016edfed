// The strings a DebugCapture has received: filled by its reader thread, read
// by the test. Both platforms' captures keep them here.
#ifndef SLOTLOG_TESTS_RECEIVED_STRINGS_H
#define SLOTLOG_TESTS_RECEIVED_STRINGS_H

#include <mutex>
#include <string>
#include <vector>

class ReceivedStrings {
public:
    void Add(std::string text);
    // Everything so far, after waiting `settleMs` for strings in flight.
    std::vector<std::string> After(int settleMs);
    // Everything so far once `count` have arrived or `timeoutMs` has passed.
    std::vector<std::string> WaitFor(size_t count, int timeoutMs);

private:
    std::mutex mutex_;
    std::vector<std::string> strings_;
};

#endif  // SLOTLOG_TESTS_RECEIVED_STRINGS_H
