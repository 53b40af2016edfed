// Monitor side of the Linux debugger output channel for the tests: keeps the
// strings whose sender is this process, or every sender's.
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/posix/debug_monitor.h"
#include "support/debug_capture.h"
#include "support/received_strings.h"

struct DebugCapture::Channel {
    int fd = -1;
    bool everySender = false;
    std::atomic<bool> stop{false};
    ReceivedStrings strings;
    std::thread reader;

    // Runs on the reader thread until `stop` is set. The buffer is static to keep 64 KB off the
    // stack, and thread_local so that the readers of two captures do not share it.
    void Read() {
        static thread_local char data[65536];
        while (!stop.load()) {
            pid_t sender;
            ssize_t received = DebugMonitorReceive(fd, data, sizeof data, &sender);
            // On a timeout the loop only checks `stop`.
            if (received < 0 || (!everySender && sender != getpid())) continue;
            strings.Add(std::string(data, static_cast<size_t>(received)));
        }
    }
};

DebugCapture::DebugCapture(Senders senders) : channel_(new Channel) {
    char error[256];
    channel_->everySender = senders == kEverySender;
    channel_->fd = DebugMonitorBind(20, error, sizeof error);
    // Started last, since the reader uses `fd` and `everySender` without a lock. After a failed
    // bind there is no thread, and `strings` stays empty.
    if (channel_->fd >= 0) channel_->reader = std::thread([this] { channel_->Read(); });
}

DebugCapture::~DebugCapture() {
    if (channel_->fd < 0) return;
    channel_->stop.store(true);
    // The join comes before the close, so the reader cannot receive on a closed descriptor. It
    // also has to precede the destruction of `reader`, as destroying a joinable std::thread ends
    // the program.
    channel_->reader.join();
    DebugMonitorClose(channel_->fd);
}

bool DebugCapture::Active() const { return channel_->fd >= 0; }

std::vector<std::string> DebugCapture::Strings(int settleMs) {
    return channel_->strings.After(settleMs);
}

std::vector<std::string> DebugCapture::WaitFor(size_t count, int timeoutMs) {
    return channel_->strings.WaitFor(count, timeoutMs);
}

struct StalledViewer::Channel {
    int fd = -1;
};

// Binds the channel but starts no reader, so strings sent to it are left unreceived.
StalledViewer::StalledViewer() : channel_(new Channel) {
    char error[256];
    channel_->fd = DebugMonitorBind(0, error, sizeof error);
}

StalledViewer::~StalledViewer() {
    if (channel_->fd >= 0) DebugMonitorClose(channel_->fd);
}

bool StalledViewer::Active() const { return channel_->fd >= 0; }
