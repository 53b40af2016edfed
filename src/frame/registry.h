// The process-wide registry of module settings and its accessors.
#ifndef SLOTLOG_FRAME_REGISTRY_H
#define SLOTLOG_FRAME_REGISTRY_H

#include <stdint.h>

#include <atomic>

#include "platform/platform.h"

// Bound of names and paths: a valid one has at most 259 characters; stored
// strings are cut to 260.
enum : uint32_t { SLOTLOG_NAME_CAPACITY = 260 };

// One registered module. The fields before the atomics are set before the
// record is published and never change (but for SetNameHashMask); a lookup
// reads them first. The atomics are written only by the module's own
// fnLOGInit and read by everyone without a lock: a reader sees either the
// old or the new value, and a string only once it is complete.
struct ModuleSettings {
    uint32_t nameHash;     // places the record in the index; equality is still exact
    uint32_t nameLength;
    uint32_t nameIsValid;  // ModuleNameIsValid of the name, whatever maximum comes with it
    ModuleSettings* next;
    char name[SLOTLOG_NAME_CAPACITY];
    std::atomic<uint32_t> Enable;
    std::atomic<uint32_t> LogParams;
    std::atomic<uint32_t> LogComments;
    std::atomic<uint32_t> LogVariables;
    std::atomic<uint32_t> LogWave;
    std::atomic<uint32_t> WrapAtMax;
    std::atomic<uint32_t> UseOutputDebug;
    std::atomic<uint32_t> MaxLines;
    std::atomic<uint32_t> Timeout;
    std::atomic<const char*> File;
    std::atomic<const char*> FilterFunctions;
    std::atomic<const char*> FilterComments;
    std::atomic<const char*> FilterVariables;
    // The thread of the fnLOGInit that is filling the record, 0 once it has
    // returned. A child forked meanwhile has no such thread: it puts the
    // record back to its values at registration and marks it `abandoned`,
    // so that the child's own fnLOGInit can start the module afresh.
    std::atomic<uint32_t> starter;
    std::atomic<uint32_t> abandoned;
};

// Registry operations.
void InitRegistry(void);
void FreeRegistry(void);
uint32_t RegisterModule(const char* moduleName, uint32_t maximum);
// RegisterModule that looks for the name and adds the record in one step
// under the lock: of two registrations of one name exactly one succeeds and
// the other gets LOGERR_REINIT. The calling thread becomes the record's
// starter until EndModuleStart. An abandoned record of the name is taken
// over instead, with its values at registration.
uint32_t RegisterModuleOnce(const char* moduleName, uint32_t maximum);
void EndModuleStart(const char* moduleName);
// Takes no lock: a record whose registration has completed is found, one
// being registered at the same moment may or may not be.
ModuleSettings* FindModule(const char* moduleName);
uint32_t IsModuleRegistered(const char* moduleName);
void SetLibraryInstance(PlatformInstance instance);
PlatformInstance GetLibraryInstance(void);

// The settings generation: advanced whenever a record is added or a setter
// stores a value, so that an answer worked out from the settings read after
// taking the generation holds for as long as the generation stays the same.
// It moves in steps of 4 and never reads 0 once the registry is set up;
// callers keep the low bits free for what they remember beside it.
enum : uint32_t { SLOTLOG_GENERATION_STEP = 4 };
uint32_t SettingsGeneration(void);
const std::atomic<uint32_t>* SettingsGenerationWord(void);

// For tests: only the bits of `mask` are kept of every name's hash (all ones
// by default), so that 0 makes every name collide. Rebuilds the index; call it
// while no other thread uses the registry. 0, or LOGERR_OUT_OF_MEMORY with the
// former mask kept.
uint32_t SetNameHashMask(uint32_t mask);

// The insertion lock, held across a fork so that the child never inherits it
// held by a thread it does not have. Holds nothing and gives 0 while
// another thread holds it.
int HoldRegistryInsertions(void);
void ReleaseRegistryInsertions(void);

// In a forked child, before anything else runs: the records whose start was
// under way in a thread other than `forker` (the forking thread's id in the
// parent) are put back to their values at registration and abandoned.
void AbandonStartsAfterFork(uint32_t forker);

// Accessors by module name. Getters of an unregistered name give 0 or a null
// string; setters of an unregistered name do nothing (string setters give 0).
#define SLOTLOG_NUMBER_FIELDS(X) \
    X(Enable)                    \
    X(LogParams)                 \
    X(LogComments)               \
    X(LogVariables)              \
    X(LogWave)                   \
    X(WrapAtMax)                 \
    X(UseOutputDebug)            \
    X(MaxLines)                  \
    X(Timeout)

#define SLOTLOG_STRING_FIELDS(X) \
    X(File)                      \
    X(FilterFunctions)           \
    X(FilterComments)            \
    X(FilterVariables)

#define SLOTLOG_DECLARE_NUMBER_ACCESSORS(field)               \
    uint32_t Get##field(const char* moduleName);              \
    void Set##field(const char* moduleName, uint32_t value);
#define SLOTLOG_DECLARE_STRING_ACCESSORS(field)               \
    const char* Get##field(const char* moduleName);           \
    uint32_t Set##field(const char* moduleName, const char* value);

SLOTLOG_NUMBER_FIELDS(SLOTLOG_DECLARE_NUMBER_ACCESSORS)
SLOTLOG_STRING_FIELDS(SLOTLOG_DECLARE_STRING_ACCESSORS)

#undef SLOTLOG_DECLARE_NUMBER_ACCESSORS
#undef SLOTLOG_DECLARE_STRING_ACCESSORS

// Reads of a record already found: the entry operations look a module up
// once per call and then read its fields here, without further walks.
inline uint32_t ReadSetting(const std::atomic<uint32_t>& field) {
    return field.load(std::memory_order_relaxed);
}
inline const char* ReadSetting(const std::atomic<const char*>& field) {
    return field.load(std::memory_order_acquire);
}

// The filter pattern of a filter field, taken apart when it was stored;
// null for a field without a string (the empty pattern).
struct PreparedPattern;
const PreparedPattern* ReadPattern(const std::atomic<const char*>& field);

#endif  // SLOTLOG_FRAME_REGISTRY_H
