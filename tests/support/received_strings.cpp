#include "support/received_strings.h"

#include <chrono>
#include <thread>

void ReceivedStrings::Add(std::string text) {
    std::lock_guard<std::mutex> guard(mutex_);
    strings_.push_back(std::move(text));
}

std::vector<std::string> ReceivedStrings::After(int settleMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    std::lock_guard<std::mutex> guard(mutex_);
    return strings_;
}

std::vector<std::string> ReceivedStrings::WaitFor(size_t count, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (strings_.size() >= count || std::chrono::steady_clock::now() > deadline) {
                return strings_;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
