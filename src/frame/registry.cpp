// The module registry: a list of records, newest first, and a hashed index
// beside it that finds a record by name. A lock serialises insertions;
// lookups take no lock. Records, and every index table ever published, stay
// until unload, so whatever a reader holds stays valid: a lookup finds every
// record whose registration completed before it began.
#include "frame/registry.h"

#include "slotlog.h"

#include "frame/counted_string.h"
#include "frame/memory.h"
#include "frame/pattern.h"
#include "frame/validation.h"
#include <stddef.h>
#include <string.h>

#include <new>

// Every entry makes one lookup: a call for its hash or its comparison would
// cost a good part of what a turned-away entry costs in all.
#if defined(__GNUC__)
#  define SLOTLOG_ALWAYS_INLINE __attribute__((always_inline)) inline
#elif defined(_MSC_VER)
#  define SLOTLOG_ALWAYS_INLINE __forceinline
#else
#  define SLOTLOG_ALWAYS_INLINE inline
#endif

namespace {

// Open addressing over record pointers, at most half full, probed linearly
// from the slot the high bits of the name's hash give. A published table changes only by a record taking an
// empty slot, or a newer record of one name taking its older one's slot, so
// a reader probing it meets either the old or the new content of a slot.
// Growing builds a bigger table whole and publishes it with one store; the
// old one stays, linked from the new, for readers still probing it.
struct IndexSlot {
    // Stored before the record and never changed while the record is there
    // (a newer record of one name has its hash), so that a probe compares
    // it without reaching into records of other names.
    std::atomic<uint32_t> hash;
    std::atomic<ModuleSettings*> record;
};

struct ModuleIndex {
    ModuleIndex* older;
    uint32_t capacity;  // a power of two
    uint32_t shift;     // a hash's first slot is its high bits: hash >> shift
    uint32_t used;      // slots holding a record; changed under the lock
    IndexSlot* slots;
};

struct ModuleRegistry {
    std::atomic<ModuleSettings*> head;
    std::atomic<ModuleIndex*> index;
    std::atomic<uint32_t> hashMask;
    // Never reset: answers remembered from before an unload and load of the
    // registry in one image must not match again.
    std::atomic<uint32_t> generation;
    PlatformLock lock;
    PlatformInstance instance;
};

ModuleRegistry g_registry;

// After the store of a setting or of a record: whoever takes the generation
// afterwards sees the store.
void AdvanceGeneration(void) {
    g_registry.generation.fetch_add(SLOTLOG_GENERATION_STEP, std::memory_order_release);
}

const uint32_t kFirstCapacity = 16;

uint64_t Mix(uint64_t hash, uint64_t word) {
    hash = (hash ^ word) * 0xbf58476d1ce4e5b9ull;
    return hash ^ (hash >> 31);
}

uint64_t Load64(const char* at) {
    uint64_t word;
    memcpy(&word, at, sizeof word);
    return word;
}

uint32_t Load32(const char* at) {
    uint32_t word;
    memcpy(&word, at, sizeof word);
    return word;
}

// Over the whole name: its first and its last eight bytes (overlapping for
// a name of fewer than sixteen; the first and last four of a shorter one,
// or its first, middle and last byte), each multiplied on its own, and the
// eight-byte steps between them. With the length mixed in every character
// counts. The high bits of a product depend on every bit multiplied, so
// the index places a record by the high bits of the hash.
SLOTLOG_ALWAYS_INLINE uint32_t HashName(const char* name, uint32_t length) {
    uint64_t seed = 0x9e3779b97f4a7c15ull ^ length;
    uint64_t first = 0;
    uint64_t last = 0;
    if (length >= 8) {
        for (uint32_t at = 8; at + 8 < length; at += 8) seed = Mix(seed, Load64(name + at));
        first = Load64(name);
        last = Load64(name + length - 8);
    } else if (length >= 4) {
        first = Load32(name);
        last = Load32(name + length - 4);
    } else if (length > 0) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name);
        first = (static_cast<uint64_t>(bytes[0]) << 16) |
                (static_cast<uint64_t>(bytes[length / 2]) << 8) | bytes[length - 1];
    }
    uint64_t hash = ((first ^ seed) * 0xbf58476d1ce4e5b9ull) ^ ((last ^ seed) * 0x94d049bb133111ebull);
    return static_cast<uint32_t>(hash >> 32) & g_registry.hashMask.load(std::memory_order_relaxed);
}

// memcmp of `length` bytes, in the steps of the hash and without a call.
SLOTLOG_ALWAYS_INLINE bool SameBytes(const char* a, const char* b, uint32_t length) {
    if (length >= 8) {
        for (uint32_t at = 0; at + 8 < length; at += 8) {
            if (Load64(a + at) != Load64(b + at)) return false;
        }
        return Load64(a + length - 8) == Load64(b + length - 8);
    }
    if (length >= 4) {
        return Load32(a) == Load32(b) && Load32(a + length - 4) == Load32(b + length - 4);
    }
    for (uint32_t at = 0; at < length; ++at) {
        if (a[at] != b[at]) return false;
    }
    return true;
}

SLOTLOG_ALWAYS_INLINE bool SameName(const ModuleSettings* record, const char* name,
                                    uint32_t length) {
    return record->nameLength == length && SameBytes(record->name, name, length);
}

ModuleSettings* FindInIndex(const ModuleIndex* index, const char* name, uint32_t length,
                            uint32_t hash) {
    uint32_t mask = index->capacity - 1;
    for (uint32_t slot = hash >> index->shift;; slot = (slot + 1) & mask) {
        const IndexSlot& there = index->slots[slot];
        ModuleSettings* record = there.record.load(std::memory_order_acquire);
        if (record == nullptr) return nullptr;
        if (there.hash.load(std::memory_order_relaxed) == hash && SameName(record, name, length)) {
            return record;
        }
    }
}

// Puts a record into its slot; the caller holds the lock. Of two records of
// one name the index keeps the newer: `newer` says which this one is.
void PlaceInIndex(ModuleIndex* index, ModuleSettings* record, bool newer) {
    uint32_t mask = index->capacity - 1;
    for (uint32_t slot = record->nameHash >> index->shift;; slot = (slot + 1) & mask) {
        IndexSlot& there = index->slots[slot];
        ModuleSettings* present = there.record.load(std::memory_order_relaxed);
        if (present == nullptr) {
            there.hash.store(record->nameHash, std::memory_order_relaxed);
            there.record.store(record, std::memory_order_release);
            ++index->used;
            return;
        }
        if (present->nameHash == record->nameHash &&
            SameName(present, record->name, record->nameLength)) {
            if (newer) there.record.store(record, std::memory_order_release);
            return;
        }
    }
}

// A table of `capacity` slots holding every record of the list, linked to
// the table it replaces; null when memory runs out. The caller holds the
// lock.
ModuleIndex* BuildIndex(uint32_t capacity, ModuleIndex* older) {
    size_t header = (sizeof(ModuleIndex) + alignof(IndexSlot) - 1) / alignof(IndexSlot) *
                    alignof(IndexSlot);
    void* memory = AllocateMemory(header + capacity * sizeof(IndexSlot));
    if (memory == nullptr) return nullptr;
    ModuleIndex* index = new (memory) ModuleIndex;
    index->older = older;
    index->capacity = capacity;
    index->shift = 32;
    for (uint32_t size = capacity; size > 1; size /= 2) --index->shift;
    index->used = 0;
    index->slots = reinterpret_cast<IndexSlot*>(static_cast<char*>(memory) + header);
    for (uint32_t slot = 0; slot < capacity; ++slot) {
        IndexSlot* empty = new (&index->slots[slot]) IndexSlot;
        empty->hash.store(0, std::memory_order_relaxed);
        empty->record.store(nullptr, std::memory_order_relaxed);
    }
    // Newest first, so that of two records of one name the newer stays.
    for (ModuleSettings* record = g_registry.head.load(std::memory_order_relaxed);
         record != nullptr; record = record->next) {
        PlaceInIndex(index, record, false);
    }
    return index;
}

void FreeIndexes(ModuleIndex* index) {
    while (index != nullptr) {
        ModuleIndex* older = index->older;
        index->~ModuleIndex();
        ReleaseMemory(index);
        index = older;
    }
}

// Makes room for one more record: a table twice as big once the current one
// would be more than half full. Without the memory for it the current table
// takes records until a single empty slot is left, which ends every probe.
// The caller holds the lock.
bool MakeRoomInIndex(void) {
    ModuleIndex* index = g_registry.index.load(std::memory_order_relaxed);
    if (index != nullptr && (index->used + 1) * 2 <= index->capacity) return true;
    ModuleIndex* bigger = BuildIndex(index != nullptr ? index->capacity * 2 : kFirstCapacity, index);
    if (bigger != nullptr) {
        g_registry.index.store(bigger, std::memory_order_release);
        return true;
    }
    return index != nullptr && index->used + 2 <= index->capacity;
}

// A stored string keeps a link to the one it replaced: a reader on another
// thread may still use the old text, so it stays allocated, and reachable,
// until unload.
// A filter pattern is stored taken apart as well, behind its text in the
// same block, so that testing a text against it never walks it again.
struct StoredString {
    StoredString* previous;
    const PreparedPattern* pattern;  // the filter fields'; null for File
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

// The settings' values at registration. Strings a record held before are
// dropped, not released: only a forked child resets a filled record, once.
void SetRegistrationValues(ModuleSettings* record) {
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
    record->starter.store(0, std::memory_order_relaxed);
    record->abandoned.store(0, std::memory_order_relaxed);
}

// A complete record with the values at registration, not yet in the list.
ModuleSettings* NewRecord(const char* moduleName, uint32_t maximum) {
    void* memory = AllocateMemory(sizeof(ModuleSettings));
    if (memory == nullptr) return nullptr;
    ModuleSettings* record = new (memory) ModuleSettings;

    uint32_t length = CountedLength(moduleName, maximum);
    if (length >= SLOTLOG_NAME_CAPACITY) length = SLOTLOG_NAME_CAPACITY - 1;
    if (length > 0) memcpy(record->name, moduleName, length);
    record->name[length] = '\0';
    record->nameLength = length;
    record->nameHash = HashName(record->name, length);
    record->nameIsValid = ModuleNameIsValid(record->name, SLOTLOG_NAME_CAPACITY);
    record->next = nullptr;
    SetRegistrationValues(record);
    return record;
}

void FreeRecord(ModuleSettings* record) {
    FreeStoredString(record->File.load());
    FreeStoredString(record->FilterFunctions.load());
    FreeStoredString(record->FilterComments.load());
    FreeStoredString(record->FilterVariables.load());
    record->~ModuleSettings();
    ReleaseMemory(record);
}

// Adds a complete record at the head of the list and to the index. With
// `once`, a name already registered is refused with LOGERR_REINIT, unless
// its record was abandoned: that one is taken over by `record`'s starter;
// the look and the insertion are one step under the lock. The record is
// freed unless it was added.
uint32_t Insert(ModuleSettings* record, bool once) {
    PlatformLockEnter(&g_registry.lock);
    ModuleIndex* index = g_registry.index.load(std::memory_order_relaxed);
    ModuleSettings* present =
        once && index != nullptr
            ? FindInIndex(index, record->name, record->nameLength, record->nameHash)
            : nullptr;
    uint32_t result = 0;
    if (present != nullptr && present->abandoned.load(std::memory_order_relaxed) != 0) {
        present->abandoned.store(0, std::memory_order_relaxed);
        present->starter.store(record->starter.load(std::memory_order_relaxed),
                               std::memory_order_relaxed);
        PlatformLockLeave(&g_registry.lock);
        FreeRecord(record);
        return 0;
    }
    if (present != nullptr) {
        result = LOGERR_REINIT;
    } else if (!MakeRoomInIndex()) {
        result = LOGERR_OUT_OF_MEMORY;
    } else {
        // The record is complete before either store makes it visible.
        record->next = g_registry.head.load(std::memory_order_relaxed);
        g_registry.head.store(record, std::memory_order_release);
        PlaceInIndex(g_registry.index.load(std::memory_order_relaxed), record, true);
        AdvanceGeneration();
    }
    PlatformLockLeave(&g_registry.lock);
    if (result != 0) FreeRecord(record);
    return result;
}

}  // namespace

void InitRegistry(void) {
    g_registry.head.store(nullptr, std::memory_order_relaxed);
    g_registry.index.store(nullptr, std::memory_order_relaxed);
    g_registry.hashMask.store(0xffffffffu, std::memory_order_relaxed);
    AdvanceGeneration();  // from 0 at the image's load: never 0 from here on
    PlatformLockInit(&g_registry.lock);
}

void FreeRegistry(void) {
    ModuleSettings* record = g_registry.head.load(std::memory_order_relaxed);
    while (record != nullptr) {
        ModuleSettings* next = record->next;
        FreeRecord(record);
        record = next;
    }
    g_registry.head.store(nullptr, std::memory_order_relaxed);
    FreeIndexes(g_registry.index.load(std::memory_order_relaxed));
    g_registry.index.store(nullptr, std::memory_order_relaxed);
    PlatformLockDestroy(&g_registry.lock);
}

uint32_t RegisterModule(const char* moduleName, uint32_t maximum) {
    ModuleSettings* record = NewRecord(moduleName, maximum);
    if (record == nullptr) return LOGERR_OUT_OF_MEMORY;
    return Insert(record, false);
}

uint32_t RegisterModuleOnce(const char* moduleName, uint32_t maximum) {
    ModuleSettings* record = NewRecord(moduleName, maximum);
    if (record == nullptr) return LOGERR_OUT_OF_MEMORY;
    record->starter.store(PlatformThreadId(), std::memory_order_relaxed);
    return Insert(record, true);
}

void EndModuleStart(const char* moduleName) {
    ModuleSettings* record = FindModule(moduleName);
    if (record != nullptr) record->starter.store(0, std::memory_order_relaxed);
}

void AbandonStartsAfterFork(uint32_t forker) {
    for (ModuleSettings* record = g_registry.head.load(std::memory_order_relaxed);
         record != nullptr; record = record->next) {
        uint32_t starter = record->starter.load(std::memory_order_relaxed);
        if (starter != 0 && starter != forker) {
            SetRegistrationValues(record);
            record->abandoned.store(1, std::memory_order_relaxed);
        }
    }
}

ModuleSettings* FindModule(const char* moduleName) {
    if (moduleName == nullptr) return nullptr;
    // No record holds a name of 260 characters or more.
    uint32_t length = CountedLength(moduleName, SLOTLOG_NAME_CAPACITY);
    if (length >= SLOTLOG_NAME_CAPACITY) return nullptr;
    const ModuleIndex* index = g_registry.index.load(std::memory_order_acquire);
    if (index == nullptr) return nullptr;
    return FindInIndex(index, moduleName, length, HashName(moduleName, length));
}

uint32_t SettingsGeneration(void) {
    return g_registry.generation.load(std::memory_order_acquire);
}

const std::atomic<uint32_t>* SettingsGenerationWord(void) { return &g_registry.generation; }

uint32_t IsModuleRegistered(const char* moduleName) {
    return FindModule(moduleName) != nullptr ? 1u : 0u;
}

void SetLibraryInstance(PlatformInstance instance) { g_registry.instance = instance; }

PlatformInstance GetLibraryInstance(void) { return g_registry.instance; }

// Gives every record its hash under the current mask; the caller holds the
// lock. Returns the number of records.
static uint32_t RehashRecords(void) {
    uint32_t records = 0;
    for (ModuleSettings* record = g_registry.head.load(std::memory_order_relaxed);
         record != nullptr; record = record->next) {
        record->nameHash = HashName(record->name, record->nameLength);
        ++records;
    }
    return records;
}

uint32_t SetNameHashMask(uint32_t mask) {
    PlatformLockEnter(&g_registry.lock);
    uint32_t former = g_registry.hashMask.load(std::memory_order_relaxed);
    g_registry.hashMask.store(mask, std::memory_order_relaxed);
    uint32_t records = RehashRecords();
    ModuleIndex* index = g_registry.index.load(std::memory_order_relaxed);
    uint32_t result = 0;
    if (index != nullptr) {
        uint32_t capacity = kFirstCapacity;
        while (capacity < records * 2 + 2) capacity *= 2;
        ModuleIndex* rebuilt = BuildIndex(capacity, index);
        if (rebuilt != nullptr) {
            g_registry.index.store(rebuilt, std::memory_order_release);
        } else {
            g_registry.hashMask.store(former, std::memory_order_relaxed);
            RehashRecords();
            result = LOGERR_OUT_OF_MEMORY;
        }
    }
    PlatformLockLeave(&g_registry.lock);
    return result;
}

int HoldRegistryInsertions(void) { return PlatformLockTryEnter(&g_registry.lock); }

void ReleaseRegistryInsertions(void) { PlatformLockLeave(&g_registry.lock); }

// Stores a copy of `value` (cut to 260 characters; null stores the empty
// string), with `asPattern` taken apart as a filter pattern too. The copy is
// complete before the field points at it.
static uint32_t StoreString(std::atomic<const char*>& field, const char* value,
                            bool asPattern) {
    uint32_t length = CountedLength(value, SLOTLOG_NAME_CAPACITY);
    size_t textEnd = offsetof(StoredString, text) + length + 1;
    size_t patternAt = (textEnd + alignof(PreparedPattern) - 1) / alignof(PreparedPattern) *
                       alignof(PreparedPattern);
    size_t size = asPattern ? patternAt + PreparedPatternSize(length) : textEnd;
    StoredString* stored = static_cast<StoredString*>(AllocateMemory(size));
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
    stored->pattern = nullptr;
    if (asPattern) {
        PreparedPattern* pattern =
            reinterpret_cast<PreparedPattern*>(reinterpret_cast<char*>(stored) + patternAt);
        PreparePattern(stored->text, length, pattern);
        stored->pattern = pattern;
    }
    field.store(stored->text, std::memory_order_release);
    return 0;
}

const PreparedPattern* ReadPattern(const std::atomic<const char*>& field) {
    const char* text = ReadSetting(field);
    return text != nullptr ? StoredStringOf(text)->pattern : nullptr;
}

#define SLOTLOG_DEFINE_NUMBER_ACCESSORS(field)                               \
    uint32_t Get##field(const char* moduleName) {                            \
        ModuleSettings* record = FindModule(moduleName);                     \
        return record != nullptr ? ReadSetting(record->field) : 0u;          \
    }                                                                        \
    void Set##field(const char* moduleName, uint32_t value) {                \
        ModuleSettings* record = FindModule(moduleName);                     \
        if (record == nullptr) return;                                       \
        record->field.store(value, std::memory_order_relaxed);               \
        AdvanceGeneration();                                                 \
    }
#define SLOTLOG_DEFINE_STRING_ACCESSORS(field)                               \
    const char* Get##field(const char* moduleName) {                         \
        ModuleSettings* record = FindModule(moduleName);                     \
        return record != nullptr ? ReadSetting(record->field) : nullptr;     \
    }                                                                        \
    uint32_t Set##field(const char* moduleName, const char* value) {         \
        ModuleSettings* record = FindModule(moduleName);                     \
        if (record == nullptr) return 0u;                                    \
        uint32_t result = StoreString(record->field, value,                  \
                                      &ModuleSettings::field != &ModuleSettings::File); \
        AdvanceGeneration();                                                 \
        return result;                                                       \
    }

SLOTLOG_NUMBER_FIELDS(SLOTLOG_DEFINE_NUMBER_ACCESSORS)
SLOTLOG_STRING_FIELDS(SLOTLOG_DEFINE_STRING_ACCESSORS)
