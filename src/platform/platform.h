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

// ---------------------------------------------------------------------------
// Profile (INI) files, module paths and the system folder (initialization)

// The character that separates folders in the paths of INI and log files:
// '\\' on Windows, '/' elsewhere.
char PlatformFolderSeparator(void);

// Where the extension of a module's file name starts: the offset of the "."
// that a module's INI name replaces, or `length` when there is none. Windows
// takes the last "." of the whole path; elsewhere only a "." in the file's
// own name counts, since folders there often hold one.
uint32_t PlatformExtensionDot(const char* path, uint32_t length);

// 1 when the file can be opened for reading (it is closed again at once).
int PlatformFileReadable(const char* path);

// The value of `key` in `section` of the INI file `path`, terminated and cut
// to capacity - 1 characters; `defaultText` when the file or the key is not
// there. Returns the length copied.
uint32_t PlatformReadProfileString(const char* section, const char* key,
                                   const char* defaultText, char* buffer, uint32_t capacity,
                                   const char* path);

// The full path, as the loader has it, of the loaded module (executable or
// shared library) whose file is named `moduleName`: on Windows as
// GetModuleHandleA finds it (".dll" added to a name without extension),
// elsewhere the file's base name equal to the name or to the name and ".so".
// Returns the path's length; 0 when no such module is loaded; `capacity`
// when the path does not fit (the buffer then holds a cut, terminated copy).
uint32_t PlatformModuleFilePath(const char* moduleName, char* buffer, uint32_t capacity);

// The folder that holds INI files named without a folder: the Windows
// directory, or the build's configured folder (/etc by default). Returns its
// length like PlatformModuleFilePath; 0 on failure.
uint32_t PlatformSystemFolder(char* buffer, uint32_t capacity);

#endif  // SLOTLOG_PLATFORM_H
