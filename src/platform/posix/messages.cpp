/*
 * Looks up a message's text by number and copies it into the caller's buffer, cut to fit.
 */
#include <string.h>

#include "platform/messages_table.h"
#include "platform/platform.h"

uint32_t PlatformLoadMessage(PlatformInstance, uint32_t number, char* buffer,
                             uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) return 0;
    const char* text = FindCompiledMessage(number);
    // A null text gives an empty string and 0.
    size_t length = text != nullptr ? strlen(text) : 0;
    // Room stays for the terminator: capacity 8 cuts a 10-byte text to 7.
    if (length >= capacity) length = capacity - 1;
    if (length > 0) memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
}
