// Monitor side of the Windows debugger output: the DBWIN_BUFFER protocol that
// debug-output viewers speak. A writer (OutputDebugStringA, or the library
// when no debugger is attached) waits for DBWIN_BUFFER_READY, puts its
// process id and the string into the shared DBWIN_BUFFER block and signals
// DBWIN_DATA_READY. The reader thread here hands the buffer back after each
// string and keeps this process's strings, or every sender's.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "support/debug_capture.h"
#include "support/received_strings.h"

namespace {

const DWORD kBufferSize = 4096;

// The block as writers fill it: the sender's process id, then the string.
struct DebugBuffer {
    DWORD processId;
    char text[kBufferSize - sizeof(DWORD)];
};

// The monitor's end of the buffer.
struct MonitorBuffer {
    HANDLE mapping = nullptr;
    HANDLE bufferReady = nullptr;
    HANDLE dataReady = nullptr;
    const DebugBuffer* buffer = nullptr;

    // Makes the names and hands the buffer to the first writer.
    bool Open() {
        // The names belong to whoever made them first; a second monitor would
        // not see the strings.
        bufferReady = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY");
        if (bufferReady == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return false;
        dataReady = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY");
        if (dataReady == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return false;
        mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize,
                                     "DBWIN_BUFFER");
        if (mapping == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return false;
        buffer = static_cast<const DebugBuffer*>(
            MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kBufferSize));
        return buffer != nullptr && SetEvent(bufferReady);
    }

    void Close() {
        if (buffer != nullptr) UnmapViewOfFile(buffer);
        for (HANDLE handle : {mapping, bufferReady, dataReady}) {
            if (handle != nullptr) CloseHandle(handle);
        }
        buffer = nullptr;
        mapping = bufferReady = dataReady = nullptr;
    }
};

}  // namespace

struct DebugCapture::Channel : MonitorBuffer {
    bool everySender = false;
    std::atomic<bool> stop{false};
    ReceivedStrings strings;
    std::thread reader;

    // Serves writers until stopped. Writers of other processes use the buffer
    // too (the names are session-wide), so each string is handed back, and a
    // writer that found the buffer just before the stop is still served:
    // left waiting, it would wait out its time for the buffer.
    void Read() {
        DWORD self = GetCurrentProcessId();
        int drainRounds = 0;
        for (;;) {
            bool stopping = stop.load();
            if (stopping && ++drainRounds > 100) return;  // a writer that never lets go
            if (WaitForSingleObject(dataReady, stopping ? 50 : 20) != WAIT_OBJECT_0) {
                if (stopping) return;  // quiet since the stop
                continue;
            }
            DWORD sender = buffer->processId;
            std::string text(buffer->text, strnlen(buffer->text, sizeof buffer->text));
            SetEvent(bufferReady);
            if (everySender || sender == self) strings.Add(std::move(text));
        }
    }
};

DebugCapture::DebugCapture(Senders senders) : channel_(new Channel) {
    channel_->everySender = senders == kEverySender;
    if (!channel_->Open()) {
        channel_->Close();
        return;
    }
    channel_->reader = std::thread([this] { channel_->Read(); });
}

DebugCapture::~DebugCapture() {
    if (channel_->reader.joinable()) {
        // Without the name, no new writer finds the buffer.
        CloseHandle(channel_->mapping);
        channel_->mapping = nullptr;
        channel_->stop.store(true);
        channel_->reader.join();
    }
    channel_->Close();
}

bool DebugCapture::Active() const { return channel_->buffer != nullptr; }

std::vector<std::string> DebugCapture::Strings(int settleMs) {
    return channel_->strings.After(settleMs);
}

std::vector<std::string> DebugCapture::WaitFor(size_t count, int timeoutMs) {
    return channel_->strings.WaitFor(count, timeoutMs);
}

struct StalledViewer::Channel : MonitorBuffer {};

StalledViewer::StalledViewer() : channel_(new Channel) {
    if (!channel_->Open()) channel_->Close();
}

StalledViewer::~StalledViewer() { channel_->Close(); }

bool StalledViewer::Active() const { return channel_->buffer != nullptr; }
