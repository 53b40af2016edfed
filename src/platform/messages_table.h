// The compiled-in copy of the message table (see resources/messages.inc).
#ifndef SLOTLOG_PLATFORM_MESSAGES_TABLE_H
#define SLOTLOG_PLATFORM_MESSAGES_TABLE_H

#include <stdint.h>

// The text of message `number`, or null when the table has none.
const char* FindCompiledMessage(uint32_t number);

#endif  // SLOTLOG_PLATFORM_MESSAGES_TABLE_H
