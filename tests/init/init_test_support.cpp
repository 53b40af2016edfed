#include "init_test_support.h"

#include <stdio.h>

#include <atomic>

#include "frame/registry.h"
#include "init/ini_path.h"
#include "log_test_module.h"
#include "slotlog.h"
#include "support/test_environment.h"

std::string IniText(std::initializer_list<std::string> lines) {
    std::string text = "[LOGInitSettings]\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

uint32_t StartModule(const std::string& name, const char* ini) {
    return fnLOGInit(name.c_str(), 260, "init_test.cpp", 260, 42, ini, 260);
}

std::vector<std::string> ReportOf(const std::string& logPath) {
    std::string content = ReadWholeFile(logPath);
    std::vector<std::string> texts;
    for (size_t slot = 1; slot <= SlotCount(content); ++slot) {
        texts.push_back(TextOf(SlotOf(content, slot)));
    }
    return texts;
}

std::string SettingLine(const std::string& key, const std::string& value) {
    return key + std::string(20 - key.size(), ' ') + ":" + value;
}

std::string InvalidSettingLine(const std::string& key) {
    return "****LOG ERROR 00006 Invalid setting for switch " + key + ". Using default.";
}

std::string ErrorReport(uint32_t number, const std::string& argument) {
    char message[1024];
    PlatformLoadMessage(GetLibraryInstance(), number, message, sizeof message);
    std::string text = message;
    size_t placeholder = text.find('%');
    if (placeholder != std::string::npos) text.replace(placeholder, 2, argument);
    char digits[16];
    snprintf(digits, sizeof digits, "%05u", number);
    return std::string("****LOG ERROR ") + digits + " " + text + "\n";
}

std::vector<std::string> DefaultReport() {
    return {
        std::string(114, '='),
        "LOG initializing. Starting new log session",
        SettingLine("Timeout", "2000 (default)"),
        SettingLine("WrapAtMax", "yes (default)"),
        SettingLine("MaxLines", "nolimit (default)"),
        SettingLine("LogParams", "yes (default)"),
        SettingLine("LogComments", "yes (default)"),
        SettingLine("LogVariables", "yes (default)"),
        SettingLine("UseOutputDebug", "yes (default)"),
        SettingLine("LogWave", "no (default)"),
        SettingLine("FilterFunctions", "no (default)"),
        SettingLine("FilterVariables", "no (default)"),
        SettingLine("FilterComments", "no (default)"),
    };
}

namespace {

std::atomic<int> g_openHandles{0};
std::atomic<bool> g_failWrites{false};
CountingFileApi::UnlockHook g_afterUnlock;

uint32_t CountingOpen(const char* path, uint32_t mode, PlatformFile* file) {
    uint32_t result = PlatformDefaultFileApi()->open(path, mode, file);
    if (result == PLATFORM_OPENED) ++g_openHandles;
    return result;
}

void CountingClose(PlatformFile file) {
    --g_openHandles;
    PlatformDefaultFileApi()->close(file);
}

int FailingWrite(PlatformFile file, const void* buffer, uint32_t count) {
    if (g_failWrites.load()) return 0;
    return PlatformDefaultFileApi()->write(file, buffer, count);
}

uint32_t FailingWriteAt(PlatformFile file, uint64_t offset, const void* buffer, uint32_t count,
                        uint32_t* done) {
    if (g_failWrites.load()) return PLATFORM_WRITE_FAILED;
    return PlatformDefaultFileApi()->writeAt(file, offset, buffer, count, done);
}

int HookedUnlock(PlatformFile file, uint32_t offset, uint32_t length) {
    int result = PlatformDefaultFileApi()->unlock(file, offset, length);
    if (g_afterUnlock) g_afterUnlock(file, offset, length);
    return result;
}

}  // namespace

CountingFileApi::CountingFileApi(UnlockHook afterUnlock) : api_(*PlatformDefaultFileApi()) {
    g_openHandles = 0;
    g_failWrites = false;
    g_afterUnlock = std::move(afterUnlock);
    api_.open = CountingOpen;
    api_.close = CountingClose;
    api_.write = FailingWrite;
    api_.writeAt = FailingWriteAt;
    api_.unlock = HookedUnlock;
    PlatformSetFileApi(&api_);
}

CountingFileApi::~CountingFileApi() {
    PlatformSetFileApi(nullptr);
    g_failWrites = false;
    g_afterUnlock = nullptr;
}

int CountingFileApi::OpenHandles() { return g_openHandles.load(); }

void CountingFileApi::FailWrites(bool fail) { g_failWrites = fail; }

namespace {

std::string g_systemFolder;

uint32_t OverriddenSystemFolder(char* buffer, uint32_t capacity) {
    if (g_systemFolder.empty()) return 0;
    if (g_systemFolder.size() >= capacity) return capacity;
    std::copy(g_systemFolder.begin(), g_systemFolder.end(), buffer);
    buffer[g_systemFolder.size()] = '\0';
    return static_cast<uint32_t>(g_systemFolder.size());
}

}  // namespace

SystemFolderOverride::SystemFolderOverride(const std::string& folder) {
    g_systemFolder = folder;
    SetSystemFolderFunction(OverriddenSystemFolder);
}

SystemFolderOverride::~SystemFolderOverride() { SetSystemFolderFunction(nullptr); }
