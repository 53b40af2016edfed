// The MSVC-style consumer compiled as C++: the header's C++ side
// (slotlog::FunctionEntry behind SLOTLOG_ENTER) and its extern "C"
// declarations, linked against the same slotlog.lib.
#include "msvc_consumer.c"
