#include "system/terminal.h"

#include <stdio.h>
#include <stdlib.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

bool ParseColourChoice(const std::string& text, ColourChoice* choice) {
    if (text == "auto") {
        *choice = ColourChoice::Auto;
    } else if (text == "always") {
        *choice = ColourChoice::Always;
    } else if (text == "never") {
        *choice = ColourChoice::Never;
    } else {
        return false;
    }
    return true;
}

bool StandardOutputIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

bool UseColour(ColourChoice choice) {
    if (choice == ColourChoice::Never) return false;
    if (choice == ColourChoice::Auto) {
        const char* noColour = getenv("NO_COLOR");
        if ((noColour != nullptr && noColour[0] != '\0') || !StandardOutputIsTerminal()) return false;
    }
#if defined(_WIN32)
    // A console shows escape sequences only once asked to; a pipe or file
    // (--color=always) takes them as they are.
    HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(console, &mode) &&
        !SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        return false;
    }
#endif
    return true;
}
