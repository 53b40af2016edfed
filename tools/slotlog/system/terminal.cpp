#include "system/terminal.h"

#include <stdio.h>
#include <stdlib.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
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

size_t TerminalColumns() {
    if (StandardOutputIsTerminal()) {
#if defined(_WIN32)
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
            return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
        }
#else
        struct winsize size;
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
    }
    const char* columns = getenv("COLUMNS");
    if (columns != nullptr) {
        char* end = nullptr;
        unsigned long value = strtoul(columns, &end, 10);
        if (end != columns && *end == '\0' && value >= 20 && value <= 10000) return value;
    }
    return 80;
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
