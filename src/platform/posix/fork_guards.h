// What the POSIX half holds across a fork, so that the child, which has only
// the forking thread, inherits nothing held by a thread it does not have.
#ifndef SLOTLOG_PLATFORM_POSIX_FORK_GUARDS_H
#define SLOTLOG_PLATFORM_POSIX_FORK_GUARDS_H

// Before fork: waits for the file operations that are opening or closing a
// file at that moment and holds off new ones; after it, in the parent, lets
// them go on. A file already open stays open and its line goes on. Those
// of the forking thread itself are not waited for. While it would wait,
// `giveUp` may end the try: the gate is open again and 0 returned.
int ShutFileGateForFork(int (*giveUp)(void));
void OpenFileGateAfterFork(void);

// In the child: closes the descriptors that the file operations of other
// threads held open at the fork, and lets file operations go on. Those
// threads do not exist in the child, so nothing else would ever close them,
// and a copy of a descriptor that holds a log file's header lock would keep
// that lock alive for the child's life if the parent died before unlocking.
void CloseInheritedLogFiles(void);

// The C library's local time conversion takes a lock of its own: a fork
// while one of our threads converts would leave that lock held in the
// child, and the child's first line waiting for ever. Conversions pass this
// lock, held across the fork (released in parent and child); no signal
// handler runs while a conversion holds it. While it would wait, `giveUp`
// may end the try: 0, nothing held.
int HoldLocalTimeForFork(int (*giveUp)(void));
void ReleaseLocalTimeAfterFork(void);

#endif  // SLOTLOG_PLATFORM_POSIX_FORK_GUARDS_H
