// The process-wide registry of module settings and its accessors.
#ifndef SLOTLOG_FRAME_REGISTRY_H
#define SLOTLOG_FRAME_REGISTRY_H

#include <stdint.h>

#include <atomic>

#include "platform/platform.h"

// Bound of names and paths: a valid one has at most 259 characters; stored
// strings are cut to 260.
enum : uint32_t { SLOTLOG_NAME_CAPACITY = 260 };

// One registered module. Fields other than `name`, `nameHash` and `next` are
// written only by the module's own fnLOGInit and read by everyone without the
// registry lock, so they are atomics: a reader sees either the old or the new
// value, and a string only once it is complete.
struct ModuleSettings {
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
    uint32_t nameHash;  // speeds up the walk; equality is still strcmp
    ModuleSettings* next;
};

// Registry operations.
void InitRegistry(void);
void FreeRegistry(void);
uint32_t RegisterModule(const char* moduleName, uint32_t maximum);
// RegisterModule that looks for the name and adds the record in one step
// under the lock: of two registrations of one name exactly one succeeds and
// the other gets LOGERR_REINIT.
uint32_t RegisterModuleOnce(const char* moduleName, uint32_t maximum);
ModuleSettings* FindModule(const char* moduleName);
uint32_t IsModuleRegistered(const char* moduleName);
void SetLibraryInstance(PlatformInstance instance);
PlatformInstance GetLibraryInstance(void);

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

#endif  // SLOTLOG_FRAME_REGISTRY_H
