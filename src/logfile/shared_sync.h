// One sync for the lines of many writers of a log file, in this and in
// other processes. A writer's lines go to the system's cache under the
// header lock; once it has let the lock go it needs them on the disk
// before its call returns. Every sync of a file puts all of the file's
// cached writes on the disk, whoever made them, so a writer whose writes
// were made before another writer's sync began is served by that sync and
// need not make its own.
//
// The writers of a file share a small block (PlatformFileSharedBlock): a
// count of the writes made, a count of the writes a completed sync has put
// on the disk, and whose turn it is to sync. One writer syncs at a time,
// for every write made before its sync began; the others wait for it, and
// when it is done those it served return, and one of the rest syncs for
// all of them, as databases share the flush of their log. Fewer, larger
// syncs measured faster here than each writer syncing at once beside the
// others.
#ifndef SLOTLOG_LOGFILE_SHARED_SYNC_H
#define SLOTLOG_LOGFILE_SHARED_SYNC_H

#include <stdint.h>

#include "platform/platform.h"

struct SyncTicket {
    void* block;  // the file's shared block, or null: the writer syncs alone
    uint32_t number;
};

// Under the header lock, once the writes are made: their place in the order.
// `path` is the path the file was opened by.
void TakeSyncTicket(PlatformFile file, const char* path, SyncTicket* ticket);

// After the lock is let go: 1 once a sync that began after the writes has
// ended well, 0 when the writer's own sync failed. The ticket is used up.
uint32_t SyncToTicket(PlatformFile file, const SyncTicket* ticket);

#endif  // SLOTLOG_LOGFILE_SHARED_SYNC_H
