// The Windows monitor: the receiving side of the DBWIN protocol (see
// debug_channel.h); it hands the buffer back after each string.
#include "platform/debug_monitor.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "platform/debug_missed.h"
#include "platform/win32/debug_channel.h"

struct DebugMonitor {
    HANDLE mapping = nullptr;
    HANDLE bufferReady = nullptr;
    HANDLE dataReady = nullptr;
    DbwinBuffer* buffer = nullptr;
    DebugMissedCounts missed;
};

namespace {

void Release(DebugMonitor* monitor) {
    if (monitor->buffer != nullptr) UnmapViewOfFile(monitor->buffer);
    for (HANDLE handle : {monitor->mapping, monitor->bufferReady, monitor->dataReady}) {
        if (handle != nullptr) CloseHandle(handle);
    }
    delete monitor;
}

// A name that exists already belongs to another monitor (or to a writer
// still waiting for one that has ended).
HANDLE CreateOwn(HANDLE handle, const char* name, char* error, size_t capacity, uint32_t* result) {
    if (handle == nullptr) {
        snprintf(error, capacity, "cannot create %s (error %lu)", name, GetLastError());
        *result = DEBUG_MONITOR_FAILED;
    } else if (GetLastError() == ERROR_ALREADY_EXISTS) {
        snprintf(error, capacity,
                 "another debug-output monitor holds the channel (%s exists already)", name);
        *result = DEBUG_MONITOR_BUSY;
    }
    return handle;
}

}  // namespace

uint32_t DebugMonitorOpen(DebugMonitor** monitor, char* error, size_t errorCapacity) {
    *monitor = nullptr;
    DebugMonitor* opened = new DebugMonitor;
    uint32_t result = DEBUG_MONITOR_OPENED;
    opened->bufferReady = CreateOwn(CreateEventA(nullptr, FALSE, FALSE, DBWIN_BUFFER_READY_NAME),
                                    DBWIN_BUFFER_READY_NAME, error, errorCapacity, &result);
    if (result == DEBUG_MONITOR_OPENED) {
        opened->dataReady = CreateOwn(CreateEventA(nullptr, FALSE, FALSE, DBWIN_DATA_READY_NAME),
                                      DBWIN_DATA_READY_NAME, error, errorCapacity, &result);
    }
    if (result == DEBUG_MONITOR_OPENED) {
        opened->mapping = CreateOwn(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr,
                                                       PAGE_READWRITE, 0, kDbwinBufferSize,
                                                       DBWIN_BUFFER_NAME),
                                    DBWIN_BUFFER_NAME, error, errorCapacity, &result);
    }
    if (result == DEBUG_MONITOR_OPENED) {
        opened->buffer = static_cast<DbwinBuffer*>(
            MapViewOfFile(opened->mapping, FILE_MAP_WRITE, 0, 0, kDbwinBufferSize));
        if (opened->buffer == nullptr) {
            snprintf(error, errorCapacity, "cannot map DBWIN_BUFFER (error %lu)", GetLastError());
            result = DEBUG_MONITOR_FAILED;
        }
    }
    if (result != DEBUG_MONITOR_OPENED) {
        Release(opened);
        return result;
    }
    SetEvent(opened->bufferReady);
    *monitor = opened;
    return DEBUG_MONITOR_OPENED;
}

namespace {

// One string, as it came; -1 when none came within `timeoutMs` (INFINITE:
// no limit).
long ReceiveOne(DebugMonitor* monitor, char* buffer, size_t capacity, uint32_t* sender,
                DWORD timeoutMs) {
    if (WaitForSingleObject(monitor->dataReady, timeoutMs) != WAIT_OBJECT_0) return -1;
    char* text = monitor->buffer->text;
    *sender = monitor->buffer->processId;
    size_t whole = strnlen(text, sizeof monitor->buffer->text);
    size_t length = whole > capacity - 1 ? capacity - 1 : whole;
    memcpy(buffer, text, length);
    buffer[length] = '\0';
    // Writers of every process of the session use the buffer: hand it back
    // at once.
    SetEvent(monitor->bufferReady);
    return static_cast<long>(length);
}

}  // namespace

long DebugMonitorReceive(DebugMonitor* monitor, char* buffer, size_t capacity, uint32_t* sender,
                         uint32_t* missed, uint32_t timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    return ReceiveWithMissed(&monitor->missed, buffer, sender, missed, [&] {
        ULONGLONG now = GetTickCount64();
        DWORD left = timeoutMs == 0 ? INFINITE : now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        return ReceiveOne(monitor, buffer, capacity, sender, left);
    });
}

long DebugMonitorReceiveAsSent(DebugMonitor* monitor, char* buffer, size_t capacity,
                               uint32_t* sender, uint32_t timeoutMs) {
    return ReceiveOne(monitor, buffer, capacity, sender, timeoutMs == 0 ? INFINITE : timeoutMs);
}

void DebugMonitorClose(DebugMonitor* monitor) {
    if (monitor == nullptr) return;
    // Without the name, no new writer finds the buffer; a writer that found
    // it just before is still served, as one left waiting would stall for
    // seconds inside OutputDebugStringA.
    CloseHandle(monitor->mapping);
    monitor->mapping = nullptr;
    for (int round = 0; round < 100; ++round) {
        if (WaitForSingleObject(monitor->dataReady, 50) != WAIT_OBJECT_0) break;
        SetEvent(monitor->bufferReady);
    }
    Release(monitor);
}
