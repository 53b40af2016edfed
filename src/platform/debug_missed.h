// The count of strings a sender dropped, as it reaches viewers: a string of
// its own, sent right before the next string that gets through, so that any
// viewer shows it where the strings are missing; or, when no string got
// through after them, sent alone as the library is unloaded (the process's
// end included), in words of its own. The monitor takes it apart again and
// gives the count with the string it preceded, or alone.
#ifndef SLOTLOG_PLATFORM_DEBUG_MISSED_H
#define SLOTLOG_PLATFORM_DEBUG_MISSED_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define SLOTLOG_MISSED_PREFIX "slotlog: dropped "
#define SLOTLOG_MISSED_SUFFIX " strings: the viewer did not keep pace\r\n"
#define SLOTLOG_MISSED_LAST_SUFFIX " strings before unloading: the viewer did not keep pace\r\n"

// "slotlog: dropped <N> strings: the viewer did not keep pace" and CR LF,
// terminated, into `text` (at least 96 characters); with `last`, the count
// that no string follows: "slotlog: dropped <N> strings before
// unloading: the viewer did not keep pace".
inline void FormatDebugMissed(char* text, size_t capacity, uint32_t count, bool last = false) {
    snprintf(text, capacity, "%s%lu%s", SLOTLOG_MISSED_PREFIX, static_cast<unsigned long>(count),
             last ? SLOTLOG_MISSED_LAST_SUFFIX : SLOTLOG_MISSED_SUFFIX);
}

// The count such a string of `length` characters gives; 0 for any other.
// `*last` tells which of the two it is.
inline uint32_t ParseDebugMissed(const char* text, size_t length, bool* last) {
    const size_t prefix = sizeof SLOTLOG_MISSED_PREFIX - 1;
    const size_t plain = sizeof SLOTLOG_MISSED_SUFFIX - 1;
    const size_t final = sizeof SLOTLOG_MISSED_LAST_SUFFIX - 1;
    *last = length > prefix + final &&
            memcmp(text + length - final, SLOTLOG_MISSED_LAST_SUFFIX, final) == 0;
    const size_t suffix = *last ? final : plain;
    if (length <= prefix + suffix || memcmp(text, SLOTLOG_MISSED_PREFIX, prefix) != 0 ||
        memcmp(text + length - suffix, *last ? SLOTLOG_MISSED_LAST_SUFFIX : SLOTLOG_MISSED_SUFFIX,
               suffix) != 0) {
        return 0;
    }
    uint64_t count = 0;
    for (size_t at = prefix; at < length - suffix; ++at) {
        if (text[at] < '0' || text[at] > '9' || count > 0xFFFFFFFFu / 10) return 0;
        count = count * 10 + static_cast<uint64_t>(text[at] - '0');
    }
    return count <= 0xFFFFFFFFu ? static_cast<uint32_t>(count) : 0;
}

// A monitor's counts told and not yet given with a string, per sender.
struct DebugMissedCounts {
    static const int kSenders = 64;
    uint32_t sender[kSenders] = {};
    uint32_t count[kSenders] = {};

    void Add(uint32_t from, uint32_t missed) {
        int free = -1;
        for (int i = 0; i < kSenders; ++i) {
            if (count[i] != 0 && sender[i] == from) {
                count[i] += missed;
                return;
            }
            if (count[i] == 0 && free < 0) free = i;
        }
        if (free < 0) free = static_cast<int>(from % kSenders);  // crowded: shares a place
        sender[free] = from;
        count[free] += missed;
    }
    uint32_t Take(uint32_t from) {
        for (int i = 0; i < kSenders; ++i) {
            if (count[i] != 0 && sender[i] == from) {
                uint32_t missed = count[i];
                count[i] = 0;
                return missed;
            }
        }
        return 0;
    }
};

// A monitor's receive: strings from `receiveOne` (the length of the string
// it put in `buffer` from `*sender`, or -1 when none came in time) until one
// that is no count, which is given with the count its sender told before it;
// or until a count that no string follows, given alone with the empty
// string.
template <typename ReceiveOne>
long ReceiveWithMissed(DebugMissedCounts* counts, char* buffer, const uint32_t* sender,
                       uint32_t* missed, ReceiveOne receiveOne) {
    for (;;) {
        long length = receiveOne();
        if (length < 0) return -1;
        bool last = false;
        uint32_t count = ParseDebugMissed(buffer, static_cast<size_t>(length), &last);
        if (count == 0) {
            *missed = counts->Take(*sender);
            return length;
        }
        if (last) {
            *missed = counts->Take(*sender) + count;
            buffer[0] = '\0';
            return 0;
        }
        counts->Add(*sender, count);
    }
}

#endif  // SLOTLOG_PLATFORM_DEBUG_MISSED_H
