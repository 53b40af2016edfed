// The message table compiled in, for platforms without string-table
// resources. Windows reads the same list from the DLL's resources instead.
#include <string.h>

#include "platform/messages_table.h"
#include "slotlog.h"

namespace {

struct MessageEntry {
    uint32_t number;
    const char* text;
};

#define SLOTLOG_MESSAGE(number, name, text) {number, text},
const MessageEntry kMessages[] = {
#include "messages.inc"
};
#undef SLOTLOG_MESSAGE

// The public result codes and the table stay one list.
#define SLOTLOG_MESSAGE(number, name, text) \
    static_assert(name == number, #name " differs from its message number");
#include "messages.inc"
#undef SLOTLOG_MESSAGE

}  // namespace

const char* FindCompiledMessage(uint32_t number) {
    for (const MessageEntry& entry : kMessages) {
        if (entry.number == number) return entry.text;
    }
    return nullptr;
}
