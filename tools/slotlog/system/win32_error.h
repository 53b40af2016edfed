// The text of a Windows error code, for the command's Windows files.
#ifndef SLOTLOG_TOOLS_WIN32_ERROR_H
#define SLOTLOG_TOOLS_WIN32_ERROR_H

#include <string>

// The system's message for `code` without its final period and line end,
// or "error N" when it has none.
std::string Win32ErrorText(unsigned long code);

#endif  // SLOTLOG_TOOLS_WIN32_ERROR_H
