// What the debugger output holds for the DLL's life.
#ifndef SLOTLOG_PLATFORM_WIN32_DEBUG_OUTPUT_H
#define SLOTLOG_PLATFORM_WIN32_DEBUG_OUTPUT_H

// Closes the writers' mutex the first string to a monitor opened. Only at a
// FreeLibrary, when no thread is inside the library any more.
void CloseDebugOutput(void);

#endif  // SLOTLOG_PLATFORM_WIN32_DEBUG_OUTPUT_H
