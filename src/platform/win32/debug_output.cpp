// The debugger output. With a debugger attached, OutputDebugStringA hands it
// the string. Without one, a string goes to the session's debug-output
// monitor (DebugView and the like) through the shared DBWIN buffer, which
// this file fills itself: OutputDebugStringA waits up to 10 s for a monitor
// that holds the buffer and has not handed it back, for every string, and a
// program must not stop for a viewer that stopped reading.
#include <windows.h>

#include <string.h>

#include <atomic>

#include "platform/debug_missed.h"
#include "platform/debug_pace.h"
#include "platform/platform.h"
#include "platform/win32/debug_channel.h"
#include "platform/win32/debug_output.h"

namespace {

const DWORD kTextCapacity = sizeof(DbwinBuffer::text);  // terminator included

// The most one string waits for the monitor, the writers' mutex included,
// within what debug_pace.h allows. A monitor that reads hands the buffer
// back within milliseconds, even to a queue of writers from many processes
// on a loaded machine; one that stopped reading costs a process this wait
// once.
const uint64_t kSendWaitUs = 500 * 1000;

// The writers' mutex, opened once and kept until the DLL is freed, as
// OutputDebugStringA keeps it.
std::atomic<HANDLE> g_writersMutex{nullptr};

HANDLE WritersMutex() {
    HANDLE mutex = g_writersMutex.load(std::memory_order_acquire);
    if (mutex != nullptr) return mutex;
    HANDLE opened = CreateMutexA(nullptr, FALSE, DBWIN_WRITERS_MUTEX_NAME);
    if (opened == nullptr) opened = OpenMutexA(SYNCHRONIZE, FALSE, DBWIN_WRITERS_MUTEX_NAME);
    if (opened == nullptr) return nullptr;
    HANDLE expected = nullptr;
    if (!g_writersMutex.compare_exchange_strong(expected, opened, std::memory_order_acq_rel)) {
        CloseHandle(opened);
        return expected;
    }
    return opened;
}

// In whole milliseconds, rounded up: an allowance of a fraction of one is
// still a wait (all of it is paid from the allowance).
DWORD Remaining(const DebugPaceTurn& turn) {
    uint64_t spent = PlatformMonotonicMicroseconds() - turn.startUs;
    return spent >= turn.waitUs ? 0 : static_cast<DWORD>((turn.waitUs - spent + 999) / 1000);
}

// Waits for the buffer within the turn's wait (none while the monitor is
// behind) and fills it with one string. Strings longer than the buffer are
// cut, as OutputDebugStringA cuts them: a monitor takes each buffer as one
// string.
DWORD FillBuffer(const char* text, const DebugPaceTurn& turn, HANDLE bufferReady,
                 HANDLE dataReady, DbwinBuffer* buffer) {
    DWORD ready = WaitForSingleObject(bufferReady, Remaining(turn));
    if (ready != WAIT_OBJECT_0) return ready;
    size_t length = strlen(text);
    if (length > kTextCapacity - 1) length = kTextCapacity - 1;
    buffer->processId = GetCurrentProcessId();
    memcpy(buffer->text, text, length);
    buffer->text[length] = '\0';
    SetEvent(dataReady);
    return WAIT_OBJECT_0;
}

// Takes the writers' mutex and fills the buffer, within the turn's wait:
// first the count the turn has to tell, when it has one, then the string.
// WAIT_OBJECT_0 once the string is in; WAIT_TIMEOUT when the mutex or the
// buffer did not come in time.
DWORD FillInTurn(const char* text, DebugPaceTurn* turn, HANDLE bufferReady, HANDLE dataReady,
                 DbwinBuffer* buffer) {
    // Without the mutex the event alone still gives the buffer to one writer
    // at a time: BUFFER_READY resets as one waiter takes it. The wait for
    // the mutex (the queue of writers of every process) and for the buffer
    // are both paid from the allowance. A mutex left abandoned (its holder
    // ended, or the process's end took it) is taken all the same.
    HANDLE mutex = WritersMutex();
    DWORD taken = WAIT_OBJECT_0;
    if (mutex != nullptr) taken = WaitForSingleObject(mutex, Remaining(*turn));
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) return taken;
    DWORD ready = WAIT_OBJECT_0;
    if (turn->missed != 0) {
        char told[96];
        FormatDebugMissed(told, sizeof told, turn->missed);
        ready = FillBuffer(told, *turn, bufferReady, dataReady, buffer);
        if (ready == WAIT_OBJECT_0) DebugPaceTold(turn, PlatformMonotonicMicroseconds());
    }
    if (ready == WAIT_OBJECT_0) ready = FillBuffer(text, *turn, bufferReady, dataReady, buffer);
    if (mutex != nullptr) ReleaseMutex(mutex);
    return ready;
}

// The monitor's buffer and events, opened for one string and closed again,
// so that a monitor that ends takes its buffer with it and the next one can
// make its own.
struct MonitorNames {
    HANDLE mapping = nullptr;
    HANDLE bufferReady = nullptr;
    HANDLE dataReady = nullptr;
    DbwinBuffer* buffer = nullptr;

    // false when no monitor is there.
    bool Open() {
        mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, DBWIN_BUFFER_NAME);
        if (mapping == nullptr) return false;
        bufferReady = OpenEventA(SYNCHRONIZE, FALSE, DBWIN_BUFFER_READY_NAME);
        dataReady = OpenEventA(EVENT_MODIFY_STATE, FALSE, DBWIN_DATA_READY_NAME);
        void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kDbwinBufferSize);
        buffer = static_cast<DbwinBuffer*>(view);
        return true;
    }
    // A monitor that is still setting up or already going away misses it.
    bool Whole() const {
        return bufferReady != nullptr && dataReady != nullptr && buffer != nullptr;
    }
    ~MonitorNames() {
        if (buffer != nullptr) UnmapViewOfFile(buffer);
        if (dataReady != nullptr) CloseHandle(dataReady);
        if (bufferReady != nullptr) CloseHandle(bufferReady);
        if (mapping != nullptr) CloseHandle(mapping);
    }
};

// Hands the string over in the process's turn, after the count of the
// strings dropped before it when there is one. 0 when no monitor is there.
int SendToMonitor(const char* text) {
    MonitorNames names;
    if (!names.Open()) return 0;
    DebugPaceTurn turn;
    if (!names.Whole() || !DebugPaceBegin(&turn, kSendWaitUs)) return 1;
    DWORD ready = FillInTurn(text, &turn, names.bufferReady, names.dataReady, names.buffer);
    uint64_t now = PlatformMonotonicMicroseconds();
    if (ready == WAIT_OBJECT_0) {
        DebugPaceSent(&turn, now);
    } else if (ready == WAIT_TIMEOUT) {
        DebugPaceDropped(&turn, now);
    } else {
        DebugPaceUndelivered(&turn, now);
    }
    return 1;
}

}  // namespace

void SendMissedAtEnd(void) {
    DebugPaceTurn turn;
    if (!DebugPaceLastCount(&turn, kSendWaitUs)) return;
    DWORD saved = GetLastError();
    char told[128];
    FormatDebugMissed(told, sizeof told, turn.missed, true);
    turn.missed = 0;  // the string is the count
    MonitorNames names;
    if (IsDebuggerPresent() || !names.Open()) {
        OutputDebugStringA(told);  // a debugger, or nobody: nothing waits
    } else if (names.Whole()) {
        FillInTurn(told, &turn, names.bufferReady, names.dataReady, names.buffer);
    }
    SetLastError(saved);
}

void CloseDebugOutput(void) {
    HANDLE mutex = g_writersMutex.exchange(nullptr, std::memory_order_acq_rel);
    if (mutex != nullptr) CloseHandle(mutex);
}

void PlatformDebugOutput(const char* text) {
    if (text == nullptr) return;
    DWORD saved = GetLastError();  // a dropped string must leave no trace
    // With no monitor OutputDebugStringA has nobody to wait for; it still
    // reaches a kernel debugger, or Wine's debug channel.
    if (IsDebuggerPresent() || !SendToMonitor(text)) OutputDebugStringA(text);
    SetLastError(saved);
}
