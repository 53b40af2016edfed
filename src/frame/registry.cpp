// The module registry: a list of records, newest first, guarded by one lock
// that is held only to insert a record or to walk the list.
#include "frame/registry.h"

#include "slotlog.h"

#include "frame/counted_string.h"
#include "frame/memory.h"
#include <stddef.h>
#include <string.h>

#include <new>

namespace {

struct ModuleRegistry {
    ModuleSettings* head;
    PlatformLock lock;
    PlatformInstance instance;
};

ModuleRegistry g_registry;

// FNV-1a over the whole terminated name.
uint32_t HashName(const char* name) {
    uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        hash = (hash ^ *p) * 16777619u;
    }
    return hash;
}

// A stored string keeps a link to the one it replaced: a reader on another
// thread may still use the old text, so it stays allocated, and reachable,
// until unload.
struct StoredString {
    StoredString* previous;
    char text[1];
};

StoredString* StoredStringOf(const char* text) {
    return reinterpret_cast<StoredString*>(const_cast<char*>(text) - offsetof(StoredString, text));
}

void FreeStoredString(const char* text) {
    StoredString* stored = text != nullptr ? StoredStringOf(text) : nullptr;
    while (stored != nullptr) {
        StoredString* previous = stored->previous;
        ReleaseMemory(stored);
        stored = previous;
    }
}

}  // namespace

void InitRegistry(void) {
    g_registry.head = nullptr;
    PlatformLockInit(&g_registry.lock);
}

void FreeRegistry(void) {
    ModuleSettings* record = g_registry.head;
    while (record != nullptr) {
        ModuleSettings* next = record->next;
        FreeStoredString(record->File.load());
        FreeStoredString(record->FilterFunctions.load());
        FreeStoredString(record->FilterComments.load());
        FreeStoredString(record->FilterVariables.load());
        record->~ModuleSettings();
        ReleaseMemory(record);
        record = next;
    }
    g_registry.head = nullptr;
    PlatformLockDestroy(&g_registry.lock);
}

// A complete record with the values at registration, not yet in the list.
static ModuleSettings* NewRecord(const char* moduleName, uint32_t maximum) {
    void* memory = AllocateMemory(sizeof(ModuleSettings));
    if (memory == nullptr) return nullptr;
    ModuleSettings* record = new (memory) ModuleSettings;

    uint32_t length = CountedLength(moduleName, maximum);
    if (length >= SLOTLOG_NAME_CAPACITY) length = SLOTLOG_NAME_CAPACITY - 1;
    if (length > 0) memcpy(record->name, moduleName, length);
    record->name[length] = '\0';
    record->nameHash = HashName(record->name);

    record->Enable.store(0, std::memory_order_relaxed);
    record->LogParams.store(1, std::memory_order_relaxed);
    record->LogComments.store(1, std::memory_order_relaxed);
    record->LogVariables.store(1, std::memory_order_relaxed);
    record->LogWave.store(0, std::memory_order_relaxed);
    record->WrapAtMax.store(1, std::memory_order_relaxed);
    record->UseOutputDebug.store(1, std::memory_order_relaxed);
    record->MaxLines.store(0, std::memory_order_relaxed);
    record->Timeout.store(0, std::memory_order_relaxed);
    record->File.store(nullptr, std::memory_order_relaxed);
    record->FilterFunctions.store(nullptr, std::memory_order_relaxed);
    record->FilterComments.store(nullptr, std::memory_order_relaxed);
    record->FilterVariables.store(nullptr, std::memory_order_relaxed);
    return record;
}

// The walk of FindModule; the caller holds the lock.
static ModuleSettings* FindLocked(const char* moduleName, uint32_t hash) {
    ModuleSettings* record = g_registry.head;
    while (record != nullptr &&
           (record->nameHash != hash || strcmp(record->name, moduleName) != 0)) {
        record = record->next;
    }
    return record;
}

uint32_t RegisterModule(const char* moduleName, uint32_t maximum) {
    ModuleSettings* record = NewRecord(moduleName, maximum);
    if (record == nullptr) return LOGERR_OUT_OF_MEMORY;
    PlatformLockEnter(&g_registry.lock);
    record->next = g_registry.head;
    g_registry.head = record;
    PlatformLockLeave(&g_registry.lock);
    return 0;
}

uint32_t RegisterModuleOnce(const char* moduleName, uint32_t maximum) {
    ModuleSettings* record = NewRecord(moduleName, maximum);
    if (record == nullptr) return LOGERR_OUT_OF_MEMORY;
    PlatformLockEnter(&g_registry.lock);
    bool known = FindLocked(record->name, record->nameHash) != nullptr;
    if (!known) {
        record->next = g_registry.head;
        g_registry.head = record;
    }
    PlatformLockLeave(&g_registry.lock);
    if (known) {
        record->~ModuleSettings();
        ReleaseMemory(record);
        return LOGERR_REINIT;
    }
    return 0;
}

ModuleSettings* FindModule(const char* moduleName) {
    if (moduleName == nullptr) return nullptr;
    uint32_t hash = HashName(moduleName);
    PlatformLockEnter(&g_registry.lock);
    ModuleSettings* record = FindLocked(moduleName, hash);
    PlatformLockLeave(&g_registry.lock);
    return record;
}

uint32_t IsModuleRegistered(const char* moduleName) {
    return FindModule(moduleName) != nullptr ? 1u : 0u;
}

void SetLibraryInstance(PlatformInstance instance) { g_registry.instance = instance; }

PlatformInstance GetLibraryInstance(void) { return g_registry.instance; }

// Stores a copy of `value` (cut to 260 characters; null stores the empty
// string). The copy is complete before the field points at it.
static uint32_t StoreString(std::atomic<const char*>& field, const char* value) {
    uint32_t length = CountedLength(value, SLOTLOG_NAME_CAPACITY);
    StoredString* stored =
        static_cast<StoredString*>(AllocateMemory(offsetof(StoredString, text) + length + 1));
    const char* former = field.load(std::memory_order_relaxed);
    if (stored == nullptr) {
        // The field then holds no string. A former string (fnLOGInit sets
        // each field once, so there is none in practice) may still be in a
        // reader's hands and is left alone.
        field.store(nullptr, std::memory_order_release);
        return LOGERR_OUT_OF_MEMORY;
    }
    stored->previous = former != nullptr ? StoredStringOf(former) : nullptr;
    if (length > 0) memcpy(stored->text, value, length);
    stored->text[length] = '\0';
    field.store(stored->text, std::memory_order_release);
    return 0;
}

#define SLOTLOG_DEFINE_NUMBER_ACCESSORS(field)                               \
    uint32_t Get##field(const char* moduleName) {                            \
        ModuleSettings* record = FindModule(moduleName);                     \
        return record != nullptr ? ReadSetting(record->field) : 0u;          \
    }                                                                        \
    void Set##field(const char* moduleName, uint32_t value) {                \
        ModuleSettings* record = FindModule(moduleName);                     \
        if (record != nullptr) record->field.store(value, std::memory_order_relaxed); \
    }
#define SLOTLOG_DEFINE_STRING_ACCESSORS(field)                               \
    const char* Get##field(const char* moduleName) {                         \
        ModuleSettings* record = FindModule(moduleName);                     \
        return record != nullptr ? ReadSetting(record->field) : nullptr;     \
    }                                                                        \
    uint32_t Set##field(const char* moduleName, const char* value) {         \
        ModuleSettings* record = FindModule(moduleName);                     \
        return record != nullptr ? StoreString(record->field, value) : 0u;   \
    }

SLOTLOG_NUMBER_FIELDS(SLOTLOG_DEFINE_NUMBER_ACCESSORS)
SLOTLOG_STRING_FIELDS(SLOTLOG_DEFINE_STRING_ACCESSORS)
