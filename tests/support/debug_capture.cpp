// Reads the real debugger output channel for the tests through the
// platform's monitor, keeping the strings this process sent.
#include "support/debug_capture.h"

#include <atomic>
#include <thread>

#include "platform/debug_monitor.h"
#include "platform/platform.h"
#include "support/received_strings.h"

struct DebugCapture::Channel {
    DebugMonitor* monitor = nullptr;
    std::atomic<bool> stop{false};
    ReceivedStrings strings;
    std::thread reader;

    void Read() {
        static thread_local char data[65536];
        uint32_t self = PlatformProcessId();
        while (!stop.load()) {
            uint32_t sender = 0;
            long received = DebugMonitorReceive(monitor, data, sizeof data, &sender, 20);
            if (received < 0 || sender != self) continue;  // timeout: check stop
            strings.Add(std::string(data, static_cast<size_t>(received)));
        }
    }
};

DebugCapture::DebugCapture() : channel_(new Channel) {
    char error[256];
    if (DebugMonitorOpen(&channel_->monitor, error, sizeof error) == DEBUG_MONITOR_OPENED) {
        channel_->reader = std::thread([this] { channel_->Read(); });
    }
}

DebugCapture::~DebugCapture() {
    if (channel_->monitor == nullptr) return;
    channel_->stop.store(true);
    channel_->reader.join();
    DebugMonitorClose(channel_->monitor);
}

bool DebugCapture::Active() const { return channel_->monitor != nullptr; }

std::vector<std::string> DebugCapture::Strings(int settleMs) {
    return channel_->strings.After(settleMs);
}

std::vector<std::string> DebugCapture::WaitFor(size_t count, int timeoutMs) {
    return channel_->strings.WaitFor(count, timeoutMs);
}
