// The platform seam: everything the core needs from the operating system.
//
// The core (frame/, logfile/, init/, entries/, reader/) includes this header and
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

// Implemented by the core (frame/library.cpp). LibraryLoad runs from the
// platform's load hook (DllMain, or the shared object's constructor),
// LibraryUnload from DllMain's process detach; test programs that link the
// core statically call both themselves.
void LibraryLoad(PlatformInstance instance);
void LibraryUnload(void);

// Implemented by the core, called by the POSIX half around fork(): the
// first before it, the second after it in the parent, the third in the
// child. In between no other thread holds a lock of the library, so the
// child, which has only the forking thread, never inherits one held. The
// forking thread may itself be inside the library (a signal handler that
// forks): what it holds it keeps, and its call goes on in both processes.
// LibraryBeforeFork holds nothing and gives 0 when the lock is busy: the
// POSIX half tries again.
int LibraryBeforeFork(void);
void LibraryAfterFork(void);
void LibraryAfterForkInChild(void);

// ---------------------------------------------------------------------------
// Registry lock: a process-local mutual exclusion lock (the lock of
// insertions into the module registry). On POSIX no signal handler runs on
// a thread while it holds one.

struct PlatformLock {
    alignas(8) unsigned char storage[192];
};

void PlatformLockInit(PlatformLock* lock);
void PlatformLockEnter(PlatformLock* lock);
void PlatformLockLeave(PlatformLock* lock);
void PlatformLockDestroy(PlatformLock* lock);

// Enters the lock only if that takes no wait: 1 when entered, 0 when
// another thread holds it.
int PlatformLockTryEnter(PlatformLock* lock);

// ---------------------------------------------------------------------------
// Wake-ups: one thread waits until another raises its wake-up, once. Made
// of the system's own primitives (no handle, no allocation), so that a
// library that is loaded and freed again and again keeps nothing behind.

struct PlatformWake {
    alignas(16) unsigned char storage[128];
};

void PlatformWakeInit(PlatformWake* wake);
void PlatformWakeDestroy(PlatformWake* wake);
// Raises the wake-up and wakes its waiter. The raiser may still touch the
// wake-up for a moment after its waiter saw it raised: the waiter must not
// destroy it until the raiser says, by other means, that it is done.
void PlatformWakeRaise(PlatformWake* wake);
// Waits until the wake-up is raised, or until PlatformMonotonicMicroseconds
// reaches `deadlineUs` (0: no deadline). 1 when it was raised. In the child
// of a fork that a signal handler made in the middle of a wait, that wait
// ends at once with 0, and so does every later one on the same wake-up:
// its raiser is a thread of the parent. A wake-up holds no lock that a
// fork could leave held.
int PlatformWakeWait(PlatformWake* wake, uint64_t deadlineUs);

// Lets other threads run before the caller goes on.
void PlatformYield(void);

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

// How an open treats an existing or a missing file. Every mode opens for
// reading and writing, shares the file with every other handle for reading
// and writing, writes through to the disk before each write returns, and
// gives a handle that child processes do not inherit.
enum PlatformOpenMode : uint32_t {
    PLATFORM_OPEN_EXISTING = 0,      // fails when the file is missing
    PLATFORM_CREATE_NEW = 1,         // fails when the file exists
    PLATFORM_TRUNCATE_EXISTING = 2,  // cuts an existing file to 0; fails when missing
    // Added to a mode: writes go to the system's cache only, and reach the
    // disk at PlatformFileSync, so that one sync may serve many writes.
    PLATFORM_OPEN_UNSYNCED = 0x100,
};

// Results of a positioned write.
enum PlatformWriteResult : uint32_t {
    PLATFORM_WRITE_DONE = 0,
    PLATFORM_WRITE_FAILED = 1,          // part of it may have gone out: see `done`
    PLATFORM_WRITE_NOT_POSITIONED = 2,  // the offset could not be reached; nothing written
};

// Results of PlatformFileOpen.
enum PlatformOpenResult : uint32_t {
    PLATFORM_OPENED = 0,
    PLATFORM_OPEN_ERROR = 1,
    PLATFORM_OPEN_EXISTS = 2,  // create-new found the file already there
    // The path names a device, a pipe or anything else but a regular file;
    // nothing stays open. The open itself never waits for a peer.
    PLATFORM_OPEN_NOT_A_FILE = 3,
};

// Results of the shared lock.
enum PlatformLockResult : uint32_t {
    PLATFORM_LOCK_TAKEN = 0,
    PLATFORM_LOCK_BUSY = 1,         // another handle holds an exclusive lock
    PLATFORM_LOCK_UNSUPPORTED = 2,  // the file system keeps no locks
};

// What is found at a path.
enum PlatformPathKind : uint32_t {
    PLATFORM_PATH_EXISTS = 0,   // a folder, drive, share or file
    PLATFORM_PATH_MISSING = 1,  // nothing there, in a folder that exists
    PLATFORM_PATH_ERROR = 2,    // anything else: no access, a file in the way
};

// The file system as one table, so that a test can put a wrapping table in
// place and make a single operation fail. Functions returning int give 1 for
// success and 0 for failure.
struct PlatformFileApi {
    uint32_t (*open)(const char* path, uint32_t mode, PlatformFile* file);
    void (*close)(PlatformFile file);
    int (*seek)(PlatformFile file, uint32_t offset);  // from the start
    int (*read)(PlatformFile file, void* buffer, uint32_t count, uint32_t* done);
    int (*write)(PlatformFile file, const void* buffer, uint32_t count);  // all of it
    int (*truncate)(PlatformFile file);                                   // to length 0
    int (*size)(PlatformFile file, uint64_t* size);
    // Exclusive, never waits; conflicts with a lock of any other handle of
    // this or another process, and is not dropped when another handle of
    // the same file closes.
    int (*lock)(PlatformFile file, uint32_t offset, uint32_t length);
    int (*unlock)(PlatformFile file, uint32_t offset, uint32_t length);
    uint32_t (*pathState)(const char* path);  // a PlatformPathKind
    int (*createFolder)(const char* path);    // default security
    // Reading only, sharing the file with every other handle (writers
    // included); a regular file only, also on read-only media. A
    // PlatformReadOpenResult.
    uint32_t (*openRead)(const char* path, PlatformFile* file);
    // Shared, never waits: any number of shared locks coexist, an exclusive
    // lock of another handle conflicts. A PlatformLockResult; released
    // with unlock.
    uint32_t (*lockShared)(PlatformFile file, uint32_t offset, uint32_t length);
    // Reads up to `count` bytes at `offset` (fewer only at the end of the
    // file) without using the handle's position.
    int (*readAt)(PlatformFile file, uint64_t offset, void* buffer, uint32_t count,
                  uint32_t* done);
    // Writes all `count` bytes at `offset` in as few calls as the system
    // allows; `done` tells how many went out, also when it fails part way
    // (a full disk, a file size limit). A PlatformWriteResult.
    uint32_t (*writeAt)(PlatformFile file, uint64_t offset, const void* buffer, uint32_t count,
                        uint32_t* done);
    // Everything written to the file through any handle, its data and what
    // is needed to read it back, is on the disk when this returns 1.
    int (*sync)(PlatformFile file);
    // Whether another handle holds an exclusive lock on any byte of the
    // range, without taking one: PLATFORM_LOCK_BUSY when one does,
    // PLATFORM_LOCK_TAKEN when none does (nothing stays locked), or
    // PLATFORM_LOCK_UNSUPPORTED.
    uint32_t (*lockTest)(PlatformFile file, uint32_t offset, uint32_t length);
};

// Results of PlatformFileOpenRead.
enum PlatformReadOpenResult : uint32_t {
    PLATFORM_READ_OPENED = 0,
    PLATFORM_READ_MISSING = 1,   // no such file or folder
    PLATFORM_READ_DENIED = 2,    // no permission
    PLATFORM_READ_NOT_FILE = 3,  // a folder, a device, a pipe
    PLATFORM_READ_ERROR = 4,     // any other reason
    PLATFORM_READ_TOO_LONG = 5,  // the path is longer than the system takes
};

// The platform's own table; the one in use is this one unless a test set
// another. Setting null restores it.
const PlatformFileApi* PlatformDefaultFileApi(void);
void PlatformSetFileApi(const PlatformFileApi* api);

// The core calls the table in use through these.
uint32_t PlatformFileOpen(const char* path, uint32_t mode, PlatformFile* file);
void PlatformFileClose(PlatformFile file);
int PlatformFileSeek(PlatformFile file, uint32_t offset);
int PlatformFileRead(PlatformFile file, void* buffer, uint32_t count, uint32_t* done);
int PlatformFileWrite(PlatformFile file, const void* buffer, uint32_t count);
int PlatformFileTruncate(PlatformFile file);
int PlatformFileSize(PlatformFile file, uint64_t* size);
int PlatformFileLock(PlatformFile file, uint32_t offset, uint32_t length);
int PlatformFileUnlock(PlatformFile file, uint32_t offset, uint32_t length);
uint32_t PlatformPathState(const char* path);
int PlatformCreateFolder(const char* path);
uint32_t PlatformFileOpenRead(const char* path, PlatformFile* file);
uint32_t PlatformFileLockShared(PlatformFile file, uint32_t offset, uint32_t length);
int PlatformFileReadAt(PlatformFile file, uint64_t offset, void* buffer, uint32_t count,
                       uint32_t* done);
uint32_t PlatformFileWriteAt(PlatformFile file, uint64_t offset, const void* buffer,
                             uint32_t count, uint32_t* done);
int PlatformFileSync(PlatformFile file);
uint32_t PlatformFileLockTest(PlatformFile file, uint32_t offset, uint32_t length);

// A small block of memory (PLATFORM_SHARED_BLOCK_SIZE bytes, zero when first
// made) that every process of this user that writes the same file shares:
// named by the file's identity on its volume, so that any path to the file,
// from any program, finds the same block. `path` is the path the file was
// opened by, which the block remembers so that a sweep can tell when its
// file is gone. The caller holds the block until it gives it back with
// PlatformReleaseSharedBlock; a process keeps a few blocks mapped at once,
// letting go of the one used longest ago that nobody holds when it needs
// room (null when every one is held, and where the system has none to
// give). Only atomic operations on 32-bit words may be used on it; another
// process may be writing it at any moment.
enum : uint32_t { PLATFORM_SHARED_BLOCK_SIZE = 64 };
void* PlatformFileSharedBlock(PlatformFile file, const char* path);
void PlatformReleaseSharedBlock(void* block);

// Removes blocks of this user's whose file no longer exists or is another
// file now, when a sweep is due: at the process's first call, and then
// when a minute has passed since the last sweep and the process has mapped
// a block anew since. Each sweep looks at a bounded number of blocks. A
// block another process still has mapped goes on serving that process
// alone; one owned by another user, or that others may write, is never
// removed. Nothing to do where blocks end with their last user (Windows).
void PlatformSweepSharedBlocks(void);

// The narrow text of paths and names, on Windows: the process's ANSI code
// page, as the library's callers give it, until this is called once; from
// then on UTF-8, as the slotlog command has it (its arguments read as
// UTF-16), for every path and name that goes through this layer. Nothing
// changes elsewhere: POSIX names are bytes.
void PlatformUseUtf8Names(void);

// Path conventions. The separator is the one character that ends a folder
// name in a path: '\\' on Windows, '/' elsewhere.
char PlatformPathSeparator(void);

// 1 when `c` ends a folder name in a path that is walked to create folders:
// the separator, and on Windows also '/', which Windows takes for one.
int PlatformIsFolderSeparator(char c);

// Length of the folder part of a path (everything up to and including its
// last separator), or 0 when the path names a file in the current folder.
uint32_t PlatformFolderPartLength(const char* path, uint32_t length);

// Where the walk that creates missing folders starts in `folder` (a folder
// path ending in a separator): the index of the first separator whose
// prefix names a folder to visit, or `length` when nothing is to be visited.
uint32_t PlatformFolderWalkStart(const char* folder, uint32_t length);

// ---------------------------------------------------------------------------
// Time, ids, sleep, executable path

struct PlatformLocalTime {
    uint32_t year;          // e.g. 2009
    uint32_t month;         // 1 to 12
    uint32_t day;           // 1 to 31
    uint32_t hour;          // 0 to 23
    uint32_t minute;        // 0 to 59
    uint32_t second;        // 0 to 59 (60 in a leap second)
    uint32_t milliseconds;  // 0 to 999
};

void PlatformGetLocalTime(PlatformLocalTime* time);
// A clock that only moves forward, in microseconds from an arbitrary start.
uint64_t PlatformMonotonicMicroseconds(void);
uint32_t PlatformProcessId(void);
uint32_t PlatformThreadId(void);
// Names this process among the processes whose memory it holds a copy of:
// one more in the child of a fork than in its parent, so that state a
// parent left in memory is never taken for the child's own, even by a
// grandchild whose id is that of a parent that has ended. The same for the
// whole life of a process that never forks (always, on Windows).
uint32_t PlatformForkGeneration(void);
void PlatformSleep(uint32_t milliseconds);

// Full path of the running process's executable file into `buffer`, always
// terminated; returns its length, 0 when it cannot be had.
uint32_t PlatformExecutablePath(char* buffer, uint32_t capacity);

// ---------------------------------------------------------------------------
// Profile (INI) files, module paths and the system folder (initialization)

// Where a module's INI name cuts its file's path: the offset of the "."
// that ".INI" replaces, or `length` when nothing is cut. Windows takes the
// last "." of the whole path; elsewhere a shared library's ".so" and its
// version are cut and an executable's name is kept whole.
uint32_t PlatformExtensionDot(const char* path, uint32_t length);

// 1 when the file can be opened for reading (it is closed again at once).
int PlatformFileReadable(const char* path);

// The value of `key` in `section` of the INI file `path`, terminated and cut
// to capacity - 1 characters; `defaultText` when the file or the key is not
// there. Returns the length copied.
uint32_t PlatformReadProfileString(const char* section, const char* key,
                                   const char* defaultText, char* buffer, uint32_t capacity,
                                   const char* path);

// The names of the keys in `section` as the profile reader sees them, in
// the order of the file: each terminated, the list ended by one more
// terminator (as GetPrivateProfileStringA gives them for a null key); the
// empty list when the file or the section is not there. Returns the length
// without the final terminator.
uint32_t PlatformReadProfileKeys(const char* section, char* buffer, uint32_t capacity,
                                 const char* path);

// The full path, as the loader has it, of the loaded module (executable or
// shared library) whose file is named `moduleName`: on Windows as
// GetModuleHandleA finds it (".dll" added to a name without extension),
// elsewhere the file's base name equal to the name or, for a shared library,
// to the name with its ".so" and version put back ("liblua5.4" and
// "liblua5.4.so" both find liblua5.4.so.0).
// Returns the path's length; 0 when no such module is loaded; `capacity`
// when the path does not fit (the buffer then holds a cut, terminated copy).
uint32_t PlatformModuleFilePath(const char* moduleName, char* buffer, uint32_t capacity);

// The folder that holds INI files named without a folder: the Windows
// directory, or the build's configured folder (/etc by default). Returns its
// length like PlatformModuleFilePath; 0 on failure.
uint32_t PlatformSystemFolder(char* buffer, uint32_t capacity);

#endif  // SLOTLOG_PLATFORM_H
