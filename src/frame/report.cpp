/*
 * Builds numbered error lines and sends them to the debugger output, on top of a bounded
 * formatter. Both report calls end in ReportLine, which has MakeErrorLine load and fill the
 * message, then serves the caller's copy and the debugger. All text is built in stack buffers, so
 * no state is kept here between calls.
 */
#include "frame/report.h"

#include <stdio.h>
#include <string.h>

#include "frame/registry.h"
#include "platform/platform.h"

int FormatBoundedV(char* destination, uint32_t capacity, uint32_t maximumCount,
                   const char* format, va_list arguments) {
    if (destination == nullptr || capacity == 0) return -1;
    uint32_t limit = capacity - 1;
    if (maximumCount < limit) limit = maximumCount;
    int needed = vsnprintf(destination, static_cast<size_t>(limit) + 1, format, arguments);
    if (needed < 0) {
        destination[0] = '\0';
        return -1;
    }
    // The cut text stays in `destination`, terminated; callers here ignore the -1 and use it.
    if (static_cast<uint32_t>(needed) > limit) return -1;  // cut at the limit
    return needed;
}

int FormatBounded(char* destination, uint32_t capacity, uint32_t maximumCount,
                  const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int result = FormatBoundedV(destination, capacity, maximumCount, format, arguments);
    va_end(arguments);
    return result;
}

namespace {

// Replaces the message's first "%s" or "%d" with `argument`. The message is
// never used as a format string, so an argument of the wrong kind for a
// message cannot misread the call's arguments.
void FillPlaceholder(char* message, const char* argument) {
    char* placeholder = message;
    while ((placeholder = strchr(placeholder, '%')) != nullptr) {
        if (placeholder[1] == 's' || placeholder[1] == 'd') break;
        // Another character after '%' means no placeholder: in "5% of %d" the search goes on to
        // "%d".
        ++placeholder;
    }
    if (placeholder == nullptr) return;
    char filled[SLOTLOG_TEXT_CAPACITY];
    *placeholder = '\0';
    // The terminator written over '%' ends the head, and the tail starts after the two placeholder
    // characters. A separate buffer is needed because both parts still lie in `message`.
    FormatBounded(filled, sizeof filled, sizeof filled, "%s%s%s", message, argument,
                  placeholder + 2);
    memcpy(message, filled, strlen(filled) + 1);
}

uint32_t ReportLine(uint32_t number, const char* argument, char* copy, uint32_t copyCapacity) {
    // Room is kept for the "\n" that the debugger output gets.
    char line[SLOTLOG_TEXT_CAPACITY + 1];
    // The capacity passed is one less than the array: a full line of 1023 characters puts "\n" at
    // index 1023 and the terminator at 1024.
    MakeErrorLine(number, argument, line, SLOTLOG_TEXT_CAPACITY);
    if (copy != nullptr && copyCapacity > 0) {
        FormatBounded(copy, copyCapacity, copyCapacity, "%s", line);
    }
    size_t length = strlen(line);
    line[length] = '\n';
    line[length + 1] = '\0';
    PlatformDebugOutput(line);
    return number;
}

}  // namespace

void MakeErrorLine(uint32_t number, const char* argument, char* line, uint32_t capacity) {
    char message[SLOTLOG_TEXT_CAPACITY];
    PlatformLoadMessage(GetLibraryInstance(), number, message, sizeof message);
    if (argument != nullptr) FillPlaceholder(message, argument);
    // The number is padded to five digits, so 42 gives "00042".
    FormatBounded(line, capacity, capacity, "%s%s%05u%s%s", SLOTLOG_LOG_ERROR_MARK, " ", number,
                  " ", message);
}

uint32_t ReportError(uint32_t number, const char* argument, char* copy, uint32_t copyCapacity) {
    return ReportLine(number, argument, copy, copyCapacity);
}

uint32_t ReportErrorCount(uint32_t number, uint32_t count, char* copy, uint32_t copyCapacity) {
    if (count == 0) return ReportLine(number, nullptr, copy, copyCapacity);
    // The largest count, 4294967295, takes 11 bytes with its terminator.
    char text[16];
    FormatBounded(text, sizeof text, sizeof text, "%u", count);
    return ReportLine(number, text, copy, copyCapacity);
}
