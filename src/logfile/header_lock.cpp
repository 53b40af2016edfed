#include "logfile/header_lock.h"

#include "frame/registry.h"
#include "logfile/log_format.h"

namespace {

const uint32_t kNoSeat = SLOTLOG_ROOM_SEATS;

// A start for the draws that differs between the threads and processes that
// wait at the same moment, so that their attempts do not fall together.
uint32_t SeedOf(PlatformFile handle) {
    const uint64_t now = PlatformMonotonicMicroseconds();
    uint32_t seed = PlatformProcessId() * 0x9E3779B1u ^ PlatformThreadId() * 0x85EBCA77u ^
                    static_cast<uint32_t>(handle) * 0xC2B2AE3Du ^
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&now)) ^
                    static_cast<uint32_t>(now ^ now >> 32) * 0x27D4EB2Fu;
    return seed != 0 ? seed : 1;
}

uint32_t NextRandom(uint32_t* state) {
    uint32_t x = *state;  // xorshift32
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return x;
}

// The sleep before the next attempt, 1 to SLOTLOG_LOCK_STEP_MS milliseconds.
uint32_t NextLockStep(uint32_t* state) { return 1 + NextRandom(state) % SLOTLOG_LOCK_STEP_MS; }

uint32_t TryHeader(PlatformFile handle) {
    return PlatformFileLock(handle, 0, SLOTLOG_HEADER_SIZE) ? 1 : 0;
}

// 1 when no seat of the waiting room is taken: all of them lock at once.
uint32_t RoomIsEmpty(PlatformFile handle) {
    if (!PlatformFileLock(handle, SLOTLOG_ROOM_OFFSET, SLOTLOG_ROOM_SEATS)) return 0;
    PlatformFileUnlock(handle, SLOTLOG_ROOM_OFFSET, SLOTLOG_ROOM_SEATS);
    return 1;
}

// A free seat, tried at a few places drawn at random; kNoSeat when none
// was free there.
uint32_t TakeSeat(PlatformFile handle, uint32_t* state) {
    for (int tries = 0; tries < 4; ++tries) {
        uint32_t seat = NextRandom(state) % SLOTLOG_ROOM_SEATS;
        if (PlatformFileLock(handle, SLOTLOG_ROOM_OFFSET + seat, 1)) return seat;
    }
    return kNoSeat;
}

// Waits by attempts between random sleeps that add up to `budget`.
uint32_t PollHeader(PlatformFile handle, uint32_t budget) {
    uint32_t state = SeedOf(handle);
    uint32_t seatAfter = budget / 4 < SLOTLOG_SEAT_AFTER_MS ? budget / 4 : SLOTLOG_SEAT_AFTER_MS;
    uint32_t seat = kNoSeat;
    uint32_t waited = 0;
    uint32_t locked = 0;
    while (!locked && waited < budget) {
        // A seated waiter looks every millisecond: newcomers leave the lock
        // to the seated, so one of them should take it the moment it is free.
        uint32_t step = seat != kNoSeat ? 1 : NextLockStep(&state);
        if (step > budget - waited) step = budget - waited;
        PlatformSleep(step);
        waited += step;
        locked = TryHeader(handle);
        if (!locked && seat == kNoSeat && waited >= seatAfter) {
            seat = TakeSeat(handle, &state);
        }
    }
    if (seat != kNoSeat) PlatformFileUnlock(handle, SLOTLOG_ROOM_OFFSET + seat, 1);
    return locked;
}

}  // namespace

uint32_t LockLogHeader(PlatformFile handle, const char* moduleName) {
    return LockHeaderBlock(handle, GetTimeout(moduleName));
}

uint32_t LockHeaderBlock(PlatformFile handle, uint32_t timeoutMs) {
    if (timeoutMs == 0) return TryHeader(handle);
    if (RoomIsEmpty(handle) && TryHeader(handle)) return 1;
    uint32_t queued = PlatformFileWaitLock(handle, 0, SLOTLOG_HEADER_SIZE, timeoutMs);
    if (queued != PLATFORM_LOCK_NO_QUEUE) return queued == PLATFORM_LOCK_TAKEN ? 1 : 0;
    return PollHeader(handle, timeoutMs);
}
