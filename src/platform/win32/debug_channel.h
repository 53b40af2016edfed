// The DBWIN protocol of Windows debug-output viewers, which the library's
// sender and the monitor both speak. The monitor makes the "DBWIN_BUFFER"
// mapping and the "DBWIN_BUFFER_READY" and "DBWIN_DATA_READY" events. A
// writer takes the writers' "DBWinMutex", waits for BUFFER_READY, puts its
// process id and the string into the buffer, signals DATA_READY and lets
// the mutex go; the monitor reads the string and signals BUFFER_READY again.
#ifndef SLOTLOG_PLATFORM_WIN32_DEBUG_CHANNEL_H
#define SLOTLOG_PLATFORM_WIN32_DEBUG_CHANNEL_H

#include <windows.h>

#define DBWIN_BUFFER_NAME "DBWIN_BUFFER"
#define DBWIN_BUFFER_READY_NAME "DBWIN_BUFFER_READY"
#define DBWIN_DATA_READY_NAME "DBWIN_DATA_READY"
#define DBWIN_WRITERS_MUTEX_NAME "DBWinMutex"

const DWORD kDbwinBufferSize = 4096;

// The block as writers fill it: the sender's process id, then the string
// with its terminator.
struct DbwinBuffer {
    DWORD processId;
    char text[kDbwinBufferSize - sizeof(DWORD)];
};

#endif  // SLOTLOG_PLATFORM_WIN32_DEBUG_CHANNEL_H
