// What the debugger output holds for the DLL's life.
#ifndef SLOTLOG_PLATFORM_WIN32_DEBUG_OUTPUT_H
#define SLOTLOG_PLATFORM_WIN32_DEBUG_OUTPUT_H

// Closes the writers' mutex the first string to a monitor opened. Only at a
// FreeLibrary, when no thread is inside the library any more.
void CloseDebugOutput(void);

// As the DLL is unloaded or the process ends: the count of the strings
// dropped since the last one got through, which no later string would
// carry, sent as a string of its own. At the process's end the other
// threads are gone, whatever they held.
void SendMissedAtEnd(void);

#endif  // SLOTLOG_PLATFORM_WIN32_DEBUG_OUTPUT_H
