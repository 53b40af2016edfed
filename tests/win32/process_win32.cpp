#include <windows.h>

#include <stdio.h>

#include <string>

#include "support/process.h"

namespace {

// One argument as the C runtime splits a command line.
void AppendQuoted(std::string& line, const std::string& argument) {
    line += '"';
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

// A file the child inherits as its standard output or error, or the
// test's own handle.
HANDLE Redirect(const std::string& path, DWORD own) {
    if (path.empty()) return GetStdHandle(own);
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &security,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::wstring Utf16Of(const std::string& text) {
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
    }
    return wide;
}

// CreateProcessA, or CreateProcessW with the UTF-8 texts in UTF-16.
BOOL CreateChild(const std::string& program, std::string& line, BOOL inherit,
                 const std::string& folder, bool utf8, STARTUPINFOA* startup,
                 PROCESS_INFORMATION* info) {
    if (!utf8) {
        return CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, inherit, 0, nullptr,
                              folder.empty() ? nullptr : folder.c_str(), startup, info);
    }
    STARTUPINFOW wideStartup = {};
    wideStartup.cb = sizeof wideStartup;
    wideStartup.dwFlags = startup->dwFlags;
    wideStartup.hStdInput = startup->hStdInput;
    wideStartup.hStdOutput = startup->hStdOutput;
    wideStartup.hStdError = startup->hStdError;
    std::wstring wideLine = Utf16Of(line);
    std::wstring wideFolder = Utf16Of(folder);
    return CreateProcessW(Utf16Of(program).c_str(), &wideLine[0], nullptr, nullptr, inherit, 0,
                          nullptr, folder.empty() ? nullptr : wideFolder.c_str(), &wideStartup,
                          info);
}

}  // namespace

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const ChildOptions& options) {
    std::string line;
    AppendQuoted(line, program);
    for (const std::string& argument : arguments) {
        line += ' ';
        AppendQuoted(line, argument);
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    bool redirect = !options.output.empty() || !options.error.empty() || !options.input.empty();
    HANDLE inputEnd = nullptr;  // the test's end of the child's standard input
    if (redirect) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        if (!options.input.empty()) {
            SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
            if (!CreatePipe(&startup.hStdInput, &inputEnd, &security, 0)) return false;
            SetHandleInformation(inputEnd, HANDLE_FLAG_INHERIT, 0);
        }
        startup.hStdOutput = Redirect(options.output, STD_OUTPUT_HANDLE);
        startup.hStdError = Redirect(options.error, STD_ERROR_HANDLE);
    }
    // Wine reports a child that died while it was being set up, before any
    // of its own code ran, as ERROR_INTERNAL_ERROR; such a start is tried
    // again, a few times.
    PROCESS_INFORMATION info = {};
    BOOL started = FALSE;
    DWORD startError = 0;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        started = CreateChild(program, line, redirect, options.folder, options.utf8, &startup,
                              &info);
        if (started) break;
        startError = GetLastError();
        fprintf(stderr, "CreateProcess %s failed: error %lu\n", program.c_str(),
                static_cast<unsigned long>(startError));
        if (startError != ERROR_INTERNAL_ERROR) break;
    }
    if (!options.output.empty()) CloseHandle(startup.hStdOutput);
    if (!options.error.empty()) CloseHandle(startup.hStdError);
    if (inputEnd != nullptr) {
        CloseHandle(startup.hStdInput);
        const char* at = options.input.data();
        DWORD left = started ? static_cast<DWORD>(options.input.size()) : 0;
        while (left > 0) {
            DWORD put = 0;
            if (!WriteFile(inputEnd, at, left, &put, nullptr) || put == 0) break;
            at += put;
            left -= put;
        }
        CloseHandle(inputEnd);
    }
    if (!started) return false;
    CloseHandle(info.hThread);
    handle_ = reinterpret_cast<intptr_t>(info.hProcess);
    return true;
}

void ChildProcess::Kill() {
    if (handle_ != -1) TerminateProcess(reinterpret_cast<HANDLE>(handle_), 1);
    Wait();
}

int ChildProcess::Wait() {
    if (handle_ == -1) return -1;
    HANDLE process = reinterpret_cast<HANDLE>(handle_);
    handle_ = -1;
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    BOOL got = GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return got ? static_cast<int>(code) : -1;
}
