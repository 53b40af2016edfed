#include <windows.h>

#include "platform/platform.h"

void PlatformDebugOutput(const char* text) {
    if (text != nullptr) OutputDebugStringA(text);
}
