// fnLOGAdmitEntry: the admission of an entry for a caller macro's call site,
// remembered in the site while the settings stay as they were.
#include "slotlog.h"

#include <atomic>

#include "entries/admission.h"
#include "frame/registry.h"

static_assert(SLOTLOG_ENTRY_FUNCTION == ENTRY_FUNCTION && SLOTLOG_ENTRY_PARAMS == ENTRY_FUNCTION_PARAM &&
                  SLOTLOG_ENTRY_VARIABLE == ENTRY_VARIABLE && SLOTLOG_ENTRY_COMMENT == ENTRY_COMMENT &&
                  SLOTLOG_ENTRY_ERROR == ENTRY_ERROR,
              "the entry kinds of the header are the library's");
static_assert(SLOTLOG_GENERATION_STEP > 2, "a site's answer sits in the generation's low bits");

namespace {

const uint32_t kKindMask = 0xFFu;

// The site's words are read by the caller macros without a lock, with
// relaxed atomic loads; they are written here the same way. A reader that
// meets the new answer beside the former generation pointer, or the other
// way round, finds no answer and asks again.
template <typename T>
void StoreWord(T* word, T value) {
#if defined(__GNUC__)
    __atomic_store_n(word, value, __ATOMIC_RELAXED);
#else
    *static_cast<volatile T*>(word) = value;
#endif
}

void Remember(slotlog_site* site, uint32_t generation, uint32_t result) {
    StoreWord(&site->generation, reinterpret_cast<const uint32_t*>(SettingsGenerationWord()));
    StoreWord(&site->answer, generation + 1 + (result != 0 ? 1u : 0u));
}

}  // namespace

extern "C" SLOTLOG_API uint32_t SLOTLOG_CALL fnLOGAdmitEntry(slotlog_site* site,
                                                             const char* moduleName,
                                                             uint32_t moduleMaximum,
                                                             uint32_t kind, const char* tested,
                                                             uint32_t testedMaximum) {
    // An unknown kind is the entry operation's to judge.
    if ((kind & kKindMask) > SLOTLOG_ENTRY_ERROR) return SLOTLOG_WRITE_ENTRY;
    // Taken before the settings are read: a setter that stores after this
    // moves the generation on, and the answer no longer matches it.
    uint32_t generation = SettingsGeneration();
    uint32_t result;
    AdmissionVerdict verdict = JudgeEntry(static_cast<EntryKind>(kind & kKindMask), moduleName,
                                          moduleMaximum, tested, testedMaximum, &result);
    if (verdict == ADMISSION_WRITE) return SLOTLOG_WRITE_ENTRY;
    bool remembered = verdict != ADMISSION_FILTER || (kind & SLOTLOG_TESTED_CONSTANT) != 0;
    if (site != nullptr && remembered) Remember(site, generation, result);
    return result;
}
