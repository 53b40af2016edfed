// The platform seam: everything the core needs from the operating system.
//
// The core (frame/, logfile/, init/, entries/) includes this header and
// nothing of the OS. posix/ and win32/ implement it; exactly one of them is
// compiled into a build. Functions return 1 for success and 0 for failure
// unless they say otherwise.
#ifndef SLOTLOG_PLATFORM_H
#define SLOTLOG_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

// ---------------------------------------------------------------------------
// Library instance and lifecycle

// The library's own module handle (HMODULE on Windows). Opaque to the core.
typedef void* PlatformInstance;

// The module that contains the library's code: the DLL, the shared object,
// or the executable a static build is linked into.
PlatformInstance PlatformOwnInstance(void);

// Implemented by the core (frame/library.cpp); called by the platform's
// load and unload hooks (DllMain, or the shared object's constructor and
// destructor), and by test programs that link the core statically.
void LibraryLoad(PlatformInstance instance);
void LibraryUnload(void);

// ---------------------------------------------------------------------------
// Registry lock: a process-local mutual exclusion lock.

struct PlatformLock {
    alignas(8) unsigned char storage[64];
};

void PlatformLockInit(PlatformLock* lock);
void PlatformLockEnter(PlatformLock* lock);
void PlatformLockLeave(PlatformLock* lock);
void PlatformLockDestroy(PlatformLock* lock);

// ---------------------------------------------------------------------------
// Message table

// Copies the text of message `number` from the library's message table into
// `buffer` (always terminated) and returns its length; a number without a
// message gives the empty text and 0.
uint32_t PlatformLoadMessage(PlatformInstance instance, uint32_t number,
                             char* buffer, uint32_t capacity);

// ---------------------------------------------------------------------------
// Debugger output

// Sends a terminated string to the debugger output. Never fails visibly: with
// nobody listening the string is dropped.
void PlatformDebugOutput(const char* text);

// ---------------------------------------------------------------------------
// Files, folders and byte-range locks (log file store)

// An open file: a HANDLE on Windows, a descriptor elsewhere.
typedef intptr_t PlatformFile;
#define PLATFORM_NO_FILE ((PlatformFile)-1)

void PlatformFileClose(PlatformFile file);

#endif  // SLOTLOG_PLATFORM_H
