// Reads the real debugger output channel for the tests through the
// platform's monitor, keeping the strings this process sent, or every
// sender's.
#include "support/debug_capture.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/debug_monitor.h"
#include "platform/platform.h"
#include "support/received_strings.h"

struct DebugCapture::Channel {
    DebugMonitor* monitor = nullptr;
    bool everySender = false;
    bool asSent = false;
    int perStringMs = 0;
    std::atomic<bool> stop{false};
    std::mutex withSendersMutex;
    std::vector<DebugCapture::Received> withSenders;
    std::atomic<uint64_t> lastUs{0};   // when the last string was taken
    std::atomic<uint64_t> emptyUs{0};  // when the last receive that found nothing began
    ReceivedStrings strings;
    std::thread reader;

    void Read() {
        static thread_local char data[65536];
        uint32_t self = PlatformProcessId();
        lastUs.store(PlatformMonotonicMicroseconds());
        while (!stop.load()) {
            uint32_t sender = 0;
            uint32_t dropped = 0;
            // A wait that ends with nothing saw the channel empty from its
            // start on.
            const uint64_t waitFrom = PlatformMonotonicMicroseconds();
            long received =
                asSent ? DebugMonitorReceiveAsSent(monitor, data, sizeof data, &sender, 20)
                       : DebugMonitorReceive(monitor, data, sizeof data, &sender, &dropped, 20);
            // On a timeout the loop only checks `stop`.
            if (received < 0) {
                emptyUs.store(waitFrom);
                continue;
            }
            // Taken now, though a slow viewer only keeps it after its while.
            lastUs.store(PlatformMonotonicMicroseconds());
            if (perStringMs > 0) PlatformSleep(static_cast<uint32_t>(perStringMs));
            lastUs.store(PlatformMonotonicMicroseconds());
            if (!everySender && sender != self) continue;
            std::string text(data, static_cast<size_t>(received));
            {
                std::lock_guard<std::mutex> hold(withSendersMutex);
                withSenders.push_back({sender, dropped, text});
            }
            // A count that came alone (its sender's last) is no string.
            if (received != 0 || dropped == 0) strings.Add(text);
        }
    }
};

DebugCapture::DebugCapture(Senders senders, int perStringMs, Counts counts)
    : channel_(new Channel) {
    char error[256];
    channel_->everySender = senders == kEverySender;
    channel_->asSent = counts == kAsSent;
    channel_->perStringMs = perStringMs;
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

std::vector<DebugCapture::Received> DebugCapture::WithSenders() {
    std::lock_guard<std::mutex> hold(channel_->withSendersMutex);
    return channel_->withSenders;
}

void DebugCapture::WaitUntilQuiet(int quietMs) {
    const uint64_t quietUs = static_cast<uint64_t>(quietMs) * 1000;
    const uint64_t called = PlatformMonotonicMicroseconds();
    for (;;) {
        uint64_t last = channel_->lastUs.load();
        uint64_t now = PlatformMonotonicMicroseconds();
        // Quiet, and the reader has found the channel empty since its last
        // string and since this call: a reader that got no processor time
        // meanwhile may still have strings waiting, sent before the call.
        uint64_t empty = channel_->emptyUs.load();
        if (now > last && now - last >= quietUs && empty > last && empty > called) return;
        PlatformSleep(5);
    }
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
