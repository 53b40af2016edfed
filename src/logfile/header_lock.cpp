#include "logfile/header_lock.h"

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

// 1 when no seat of the waiting room is taken. The look asks for
// exclusive locks only: a reader's shared lock over the whole file is no
// seated waiter. Without locks nobody can sit either.
uint32_t RoomIsEmpty(PlatformFile handle) {
    return PlatformFileLockTest(handle, SLOTLOG_ROOM_OFFSET, SLOTLOG_ROOM_SEATS) !=
                   PLATFORM_LOCK_BUSY
               ? 1
               : 0;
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

void LeaveSeat(PlatformFile handle, uint32_t* seat) {
    if (*seat == kNoSeat) return;
    PlatformFileUnlock(handle, SLOTLOG_ROOM_OFFSET + *seat, 1);
    *seat = kNoSeat;
}

// 1 when a sleep of `stepMs` from `nowUs` may end in the room's vacant
// time; a millisecond is added for the sleep's own lateness.
uint32_t VacantSoon(uint64_t nowUs, uint32_t stepMs) {
    uint64_t phase = nowUs / 1000 % SLOTLOG_ROOM_PERIOD_MS;
    return phase + stepMs + 1 >= SLOTLOG_ROOM_PERIOD_MS - SLOTLOG_ROOM_VACANT_MS ? 1 : 0;
}

bool ForkedSince(uint32_t generation) { return PlatformForkGeneration() != generation; }

// Waits by attempts between random sleeps until `timeoutMs` have passed
// since `startUs`.
uint32_t PollHeader(PlatformFile handle, uint64_t startUs, uint32_t timeoutMs,
                    uint32_t generation) {
    uint32_t state = SeedOf(handle);
    const uint64_t budgetUs = static_cast<uint64_t>(timeoutMs) * 1000;
    uint32_t seatAfterMs = timeoutMs / 4 < SLOTLOG_SEAT_AFTER_MS ? timeoutMs / 4 : SLOTLOG_SEAT_AFTER_MS;
    const uint64_t seatAfterUs = static_cast<uint64_t>(seatAfterMs) * 1000;
    uint32_t seat = kNoSeat;
    uint32_t locked = 0;
    for (;;) {
        uint64_t now = PlatformMonotonicMicroseconds();
        uint64_t waited = now - startUs;
        if (waited >= budgetUs || ForkedSince(generation)) break;
        // A seated waiter looks every millisecond: newcomers leave the lock
        // to the seated, so one of them should take it the moment it is free.
        bool seated = waited >= seatAfterUs;
        uint32_t step = seated ? 1 : NextLockStep(&state);
        uint64_t leftMs = (budgetUs - waited + 999) / 1000;
        if (step > leftMs) step = static_cast<uint32_t>(leftMs);
        if (seated && VacantSoon(now, step)) {
            LeaveSeat(handle, &seat);
        } else if (seated && seat == kNoSeat) {
            seat = TakeSeat(handle, &state);
        }
        PlatformSleep(step);
        locked = TryHeader(handle);
        if (locked) break;
    }
    LeaveSeat(handle, &seat);
    return locked;
}

}  // namespace

uint32_t LockHeaderBlock(PlatformFile handle, uint32_t timeoutMs) {
    return LockHeaderBlockOpenedIn(handle, timeoutMs, PlatformForkGeneration());
}

uint32_t LockHeaderBlockOpenedIn(PlatformFile handle, uint32_t timeoutMs, uint32_t generation) {
    if (timeoutMs == 0) return TryHeader(handle);
    uint64_t start = PlatformMonotonicMicroseconds();
    // A writer holds the lock only while it writes to the system's cache,
    // some microseconds: a few tries in a short while, with yields between,
    // take it far sooner than the first sleep would.
    uint64_t spinUs = static_cast<uint64_t>(timeoutMs) * 1000 / 4;
    if (spinUs > SLOTLOG_LOCK_SPIN_US) spinUs = SLOTLOG_LOCK_SPIN_US;
    uint64_t nextTry = start;
    for (;;) {
        if (RoomIsEmpty(handle) && TryHeader(handle)) return 1;
        nextTry += SLOTLOG_LOCK_SPIN_US / SLOTLOG_LOCK_SPIN_TRIES;
        if (nextTry - start >= spinUs) break;
        while (PlatformMonotonicMicroseconds() < nextTry) PlatformYield();
    }
    if (ForkedSince(generation)) return 0;
    return PollHeader(handle, start, timeoutMs, generation);
}
