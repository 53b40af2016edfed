// Error reports and the bounded formatter.
#ifndef SLOTLOG_FRAME_REPORT_H
#define SLOTLOG_FRAME_REPORT_H

#include <stdarg.h>
#include <stdint.h>

// Capacity of every formatting buffer of the library.
enum : uint32_t { SLOTLOG_TEXT_CAPACITY = 1024 };

// How every error line begins.
#define SLOTLOG_LOG_ERROR_MARK "****LOG ERROR"

// Sends "****LOG ERROR nnnnn <message>\n" to the debugger output, with the
// message's placeholder filled by `argument` (null: no argument, the
// placeholder stays literally). With a copy buffer, the line without "\n"
// goes there too. Returns `number`.
uint32_t ReportError(uint32_t number, const char* argument, char* copy, uint32_t copyCapacity);

// The line ReportError would send, without its "\n", into `line`; sends
// nothing. For tools that explain what the library would report.
void MakeErrorLine(uint32_t number, const char* argument, char* line, uint32_t capacity);

// The same for a message whose placeholder takes a number ("%d"); a count of
// 0 means no argument.
uint32_t ReportErrorCount(uint32_t number, uint32_t count, char* copy, uint32_t copyCapacity);

// printf-style formatting into a fixed buffer. Writes at most
// min(capacity - 1, maximumCount) characters and always terminates. Returns
// the count written, or -1 when the output was cut (or capacity is 0).
int FormatBounded(char* destination, uint32_t capacity, uint32_t maximumCount,
                  const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;
int FormatBoundedV(char* destination, uint32_t capacity, uint32_t maximumCount,
                   const char* format, va_list arguments);

#endif  // SLOTLOG_FRAME_REPORT_H
