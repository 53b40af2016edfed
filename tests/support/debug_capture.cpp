// Reads the real debugger output channel for the tests through the
// platform's monitor, keeping the strings this process sent, or every
// sender's.
#include "support/debug_capture.h"

#include <atomic>
#include <thread>

#include "platform/debug_monitor.h"
#include "platform/platform.h"
#include "support/received_strings.h"

struct DebugCapture::Channel {
    DebugMonitor* monitor = nullptr;
    bool everySender = false;
    std::atomic<bool> stop{false};
    ReceivedStrings strings;
    std::thread reader;

    void Read() {
        static thread_local char data[65536];
        uint32_t self = PlatformProcessId();
        while (!stop.load()) {
            uint32_t sender = 0;
            long received = DebugMonitorReceive(monitor, data, sizeof data, &sender, 20);
            // On a timeout the loop only checks `stop`.
            if (received < 0 || (!everySender && sender != self)) continue;
            strings.Add(std::string(data, static_cast<size_t>(received)));
        }
    }
};

DebugCapture::DebugCapture(Senders senders) : channel_(new Channel) {
    char error[256];
    channel_->everySender = senders == kEverySender;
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

// A monitor that holds the channel and never receives: on Linux its socket
// queue fills, on Windows the first writer takes the buffer and nobody hands
// it back.
struct StalledViewer::Channel {
    DebugMonitor* monitor = nullptr;
};

StalledViewer::StalledViewer() : channel_(new Channel) {
    char error[256];
    if (DebugMonitorOpen(&channel_->monitor, error, sizeof error) != DEBUG_MONITOR_OPENED) {
        channel_->monitor = nullptr;
    }
}

StalledViewer::~StalledViewer() { DebugMonitorClose(channel_->monitor); }

bool StalledViewer::Active() const { return channel_->monitor != nullptr; }
