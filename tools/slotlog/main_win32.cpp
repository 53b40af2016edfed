// The command's entry point on Windows. Its arguments are taken as the
// command line has them, in UTF-16 (the C runtime's wide split of it), so
// that every name reaches it, also one outside the ANSI code page; the
// command works with them in UTF-8, and so does the platform layer from
// here on.
#include <wchar.h>
#include <windows.h>

#include <string>
#include <vector>

#include "commands/command.h"
#include "platform/platform.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        int units = static_cast<int>(wcslen(argv[i]));
        int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], units, nullptr, 0, nullptr, nullptr);
        std::string argument(static_cast<size_t>(size > 0 ? size : 0), '\0');
        if (size > 0) {
            WideCharToMultiByte(CP_UTF8, 0, argv[i], units, &argument[0], size, nullptr, nullptr);
        }
        arguments.push_back(argument);
    }
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(&argument[0]);
    pointers.push_back(nullptr);
    PlatformUseUtf8Names();
    return RunCommand(argc, pointers.data());
}
