// slotlog ini FILE: how a module will read this INI file, explained with
// the library's own settings code: each key's value, what it becomes and
// why, keys that are not keys, and where the log file will be.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "commands/command.h"
#include "commands/nearest_name.h"
#include "text/escape.h"
#include "frame/registry.h"
#include "frame/report.h"
#include "frame/validation.h"
#include "init/ini_path.h"
#include "init/parse_setting.h"
#include "init/setting_keys.h"
#include "output/output.h"
#include "platform/platform.h"
#include "slotlog.h"
#include "system/file_names.h"

namespace {

const char kSection[] = "LOGInitSettings";

struct IniOptions {
    std::string file;
    bool given = false;
};

const char* CodeName(uint32_t code) {
    switch (code) {
#define SLOTLOG_MESSAGE(number, name, text) \
    case number: return #name;
#include "messages.inc"
#undef SLOTLOG_MESSAGE
        default: return "?";
    }
}


std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// Why a value is not a valid switch or number, for the user.
std::string WhyInvalid(const std::string& value, uint32_t kind) {
    if (value.find(';') != std::string::npos) {
        return "the profile reader keeps an inline \";\" comment as part of the value";
    }
    if (kind == SETTING_SWITCH) {
        std::string lower = Lower(value);
        if (lower == "yes" || lower == "no") return "a switch is \"yes\" or \"no\" in lower case";
        return value.empty() ? "an empty switch is not valid" : "a switch is \"yes\" or \"no\"";
    }
    return "a number is digits only, or \"nolimit\"";
}

// Whether the log file is there, or what the module's open will do.
std::string LogFileState(const std::string& path) {
    uint32_t state = PlatformPathState(path.c_str());
    if (state == PLATFORM_PATH_EXISTS) return "  exists";
    uint32_t folderLength =
        PlatformFolderPartLength(path.c_str(), static_cast<uint32_t>(path.size()));
    std::string folder = folderLength > 1 ? path.substr(0, folderLength - 1) : std::string();
    if (!folder.empty() && PlatformPathState(folder.c_str()) != PLATFORM_PATH_EXISTS) {
        return "  does not exist yet: the module creates it and its missing folders";
    }
    if (state == PLATFORM_PATH_MISSING) return "  does not exist yet: the module creates it";
    return "  cannot be reached (no access, or a file in the way): the module's open fails";
}

class IniExplainer {
public:
    IniExplainer(Output* out, const IniOptions& options) : out_(out), options_(options) {}
    // The result code fnLOGInit would give.
    uint32_t Run();

private:
    void Say(const std::string& text) { out_->Write(text + "\n"); }
    void Row(const char* key, const std::string& value, const std::string& becomes);
    std::string Read(const char* key);
    bool Missing(const std::string& value) { return value == SLOTLOG_MISSING_VALUE; }
    uint32_t Fatal(uint32_t code, const char* argument);
    uint32_t ResolveIni();
    void ListKeys();
    void CheckByteOrderMark();
    std::string Switch(const SettingKeyInfo& key, uint32_t* state);
    std::string Number(const SettingKeyInfo& key);
    std::string Filter(const SettingKeyInfo& key);
    uint32_t File();

    Output* out_;
    const IniOptions& options_;
    char iniPath_[SLOTLOG_INI_PATH_CAPACITY] = {};
    IniLocation location_ = INI_BESIDE_MODULE;
    std::vector<std::string> keys_;
    std::string logPath_;
};

void IniExplainer::Row(const char* key, const std::string& value, const std::string& becomes) {
    std::string shown = Missing(value) ? "(missing)" : "\"" + ShownText(value) + "\"";
    std::string line = std::string("  ") + key;
    line.resize(std::max<size_t>(line.size() + 1, 18), ' ');
    line += shown;
    line.resize(std::max<size_t>(line.size() + 1, 40), ' ');
    Say(line + "-> " + becomes);
}

std::string IniExplainer::Read(const char* key) {
    char value[SLOTLOG_TEXT_CAPACITY];
    PlatformReadProfileString(kSection, key, SLOTLOG_MISSING_VALUE, value, sizeof value, iniPath_);
    return value;
}

uint32_t IniExplainer::Fatal(uint32_t code, const char* argument) {
    char line[SLOTLOG_TEXT_CAPACITY];
    MakeErrorLine(code, argument, line, sizeof line);
    Say("");
#if defined(_WIN32)
    const char* channel = "the debugger output (OutputDebugString)";
#else
    const char* channel = "the debug output (slotlog monitor)";
#endif
    Say("result: fnLOGInit returns " + std::to_string(code) + " (" + CodeName(code) +
        "): the module does not start; " + channel + " gets");
    Say("  " + ShownText(line));
    return code;
}

uint32_t IniExplainer::ResolveIni() {
    if (options_.given) {
        // As SLOTLOG_INIT("FILE") finds it.
        uint32_t code = ResolveIniPath("", options_.file.c_str(),
                                       static_cast<uint32_t>(options_.file.size()), iniPath_,
                                       &location_);
        if (code != 0) return Fatal(code, options_.file.c_str());
    } else {
        // As SLOTLOG_INIT(NULL) finds it: beside the module, by its full path.
        std::error_code error;
        std::string full =
            FileSystemName(std::filesystem::absolute(FileSystemPath(options_.file), error));
        if (error || full.size() >= SLOTLOG_INI_PATH_CAPACITY) {
            return Fatal(LOGERR_INVALID_INI_FILE, full.c_str());
        }
        memcpy(iniPath_, full.c_str(), full.size() + 1);
    }
    Say("INI file: " + ShownText(iniPath_));
    if (location_ == INI_BESIDE_MODULE) {
        std::string path = iniPath_;
        size_t dot = path.rfind('.');
        size_t folder = path.rfind(PlatformPathSeparator());
        std::string stem = dot != std::string::npos && (folder == std::string::npos || dot > folder)
                               ? path.substr(0, dot)
                               : path;
        Say("  read as a module's own INI file (SLOTLOG_INIT(NULL)) by the module whose file is " +
            ShownText(stem) + " with any extension");
        if (dot == std::string::npos || path.substr(dot) != ".INI") {
            Say("  note: beside a module the library looks for the name ending in \".INI\"; this "
                "one is found only when a module names it (--given)");
        }
    } else {
        Say(std::string("  read as named by the module (SLOTLOG_INIT(\"...\"))") +
            (location_ == INI_IN_SYSTEM_FOLDER ? ", in the system folder" : ""));
    }
    if (!PlatformFileReadable(iniPath_)) {
        Say(PlatformPathState(iniPath_) == PLATFORM_PATH_MISSING ? "  not found"
                                                                 : "  cannot be read");
        return Fatal(LOGERR_INVALID_INI_FILE, iniPath_);
    }
    return 0;
}

void IniExplainer::CheckByteOrderMark() {
    PlatformFile file;
    if (PlatformFileOpenRead(iniPath_, &file) != PLATFORM_READ_OPENED) return;
    unsigned char head[3] = {};
    uint32_t got = 0;
    PlatformFileReadAt(file, 0, head, sizeof head, &got);
    PlatformFileClose(file);
    if (got < 3 || head[0] != 0xEF || head[1] != 0xBB || head[2] != 0xBF) return;
    if (keys_.empty()) {
        Say("  the file begins with a UTF-8 byte-order mark, which hides a [" + std::string(kSection) +
            "] on the first line from the profile reader: save the file without it");
    } else {
        Say("  note: the file begins with a UTF-8 byte-order mark; the section is found all the "
            "same");
    }
}

void IniExplainer::ListKeys() {
    std::vector<char> list(64 * 1024);
    uint32_t length = PlatformReadProfileKeys(kSection, list.data(),
                                              static_cast<uint32_t>(list.size()), iniPath_);
    for (uint32_t at = 0; at < length;) {
        std::string key(list.data() + at);
        at += static_cast<uint32_t>(key.size()) + 1;
        if (!key.empty()) keys_.push_back(key);
    }
    Say("section [" + std::string(kSection) + "]: " +
        (keys_.empty() ? std::string("not found, or empty")
                       : std::to_string(keys_.size()) + (keys_.size() == 1 ? " key" : " keys")));
    CheckByteOrderMark();
}

std::string IniExplainer::Switch(const SettingKeyInfo& key, uint32_t* state) {
    std::string value = Read(key.key);
    uint32_t present = 0, valid = 0;
    *state = key.defaultText != nullptr && strcmp(key.defaultText, "yes") == 0;
    ParseYesNo(value.c_str(), &present, &valid, state);
    std::string becomes = *state ? "yes" : "no";
    if (!present) {
        becomes += " (default): missing";
    } else if (!valid) {
        becomes += " (default): " + WhyInvalid(value, SETTING_SWITCH) +
                   "; an error line goes into the settings report";
    }
    Row(key.key, value, becomes);
    return value;
}

std::string IniExplainer::Number(const SettingKeyInfo& key) {
    std::string value = Read(key.key);
    uint32_t number = 0;
    NumberValue kind = ParseNumber(value.c_str(), &number);
    std::string why;
    if (kind == NUMBER_MISSING) {
        why = Missing(value) ? "missing" : "empty, which counts as missing";
    } else if (kind == NUMBER_INVALID) {
        why = WhyInvalid(value, SETTING_NUMBER) + "; an error line goes into the settings report";
    }
    if (kind != NUMBER_VALID) ParseNumber(key.defaultText, &number);
    bool timeout = strcmp(key.key, "Timeout") == 0;
    std::string becomes = std::to_string(number) + (timeout ? " ms" : " lines");
    if (number == 0) {
        becomes = timeout ? "0: one attempt at the lock, no waiting" : "0: no limit";
    } else if (!timeout && number == 1) {
        becomes += ": one line, rewritten each time";
    }
    if (kind == NUMBER_VALID && number == 0xFFFFFFFFu) becomes += " (the largest number)";
    if (kind != NUMBER_VALID) becomes += " (default): " + why;
    Row(key.key, value, becomes);
    return value;
}

std::string IniExplainer::Filter(const SettingKeyInfo& key) {
    std::string value = Read(key.key);
    std::string becomes;
    if (Missing(value)) {
        becomes = "no filter (default): missing";
    } else if (value.empty() || value == "no") {
        becomes = "no filter";
    } else {
        becomes = "only names matching \"" + ShownText(value) + "\"";
        if (value == "yes") becomes += ": \"yes\" is taken as a pattern, not as a switch";
    }
    Row(key.key, value, becomes);
    return value;
}

uint32_t IniExplainer::File() {
    std::string value = Read("File");
    if (Missing(value)) {
        Row("File", value, "the module does not start: File is needed");
        return LOGERR_NO_LOG_PATH;
    }
    char built[SLOTLOG_TEXT_CAPACITY];
    BuildLogPath(value.c_str(), iniPath_, location_, built);
    logPath_ = built;
    std::string becomes = ShownText(logPath_);
    if (location_ == INI_BESIDE_MODULE && !value.empty() && value[0] == '.') {
        becomes += ": taken from the INI file's folder";
    } else if (!value.empty() && value[0] != PlatformPathSeparator() &&
               !std::filesystem::path(value).is_absolute()) {
        becomes += ": relative to the process's current folder";
    }
    Row("File", value, becomes);
    return 0;
}

uint32_t IniExplainer::Run() {
    uint32_t code = ResolveIni();
    if (code != 0) return code;
    ListKeys();
    Say("");

    uint32_t count = 0;
    const SettingKeyInfo* keys = SettingKeyList(&count);
    uint32_t enable = 0;
    std::string value = Read("Enable");
    uint32_t present = 0, valid = 0;
    ParseYesNo(value.c_str(), &present, &valid, &enable);
    // Every problem of the file is listed: the first that keeps the module
    // from starting is its result, said at the end.
    uint32_t fatal = 0;
    std::string fatalArgument;
    if (!present) {
        Row("Enable", value, "the module does not start: Enable is needed");
        fatal = LOGERR_NO_ENABLE_SWITCH;
        fatalArgument = iniPath_;
    } else if (!valid) {
        Row("Enable", value, "the module does not start: " + WhyInvalid(value, SETTING_SWITCH));
        fatal = LOGERR_INVALID_SETTING;
        fatalArgument = "Enable";
    } else {
        Row("Enable", value, enable ? "yes: logging on" : "no: logging off; nothing else is read");
    }
    // The other keys are explained also when Enable keeps the module from
    // starting, as they would be read once it is mended.
    const bool readOn = enable || fatal != 0;
    if (readOn) {
        code = File();
        if (code != 0 && fatal == 0) {
            fatal = code;
            fatalArgument = iniPath_;
        }
        uint32_t wrap = 1;
        for (uint32_t i = 0; i < count; ++i) {
            const SettingKeyInfo& key = keys[i];
            if (strcmp(key.key, "Enable") == 0 || strcmp(key.key, "File") == 0) continue;
            if (strcmp(key.key, "MaxLines") == 0 && !wrap) {
                Row(key.key, Read(key.key), "not read, as WrapAtMax is no: no line limit");
                continue;
            }
            uint32_t state = 0;
            if (key.kind == SETTING_SWITCH) Switch(key, &state);
            if (key.kind == SETTING_NUMBER) Number(key);
            if (key.kind == SETTING_FILTER) Filter(key);
            if (strcmp(key.key, "WrapAtMax") == 0) wrap = state;
        }
    }

    // Keys the library does not know, and keys given twice.
    std::vector<std::string> seen;
    for (const std::string& name : keys_) {
        const SettingKeyInfo* match = nullptr;
        const SettingKeyInfo* nearest = nullptr;
        size_t nearestDistance = 3;
        for (uint32_t i = 0; i < count; ++i) {
            size_t distance = NameDistance(name, keys[i].key);
            if (distance == 0) match = &keys[i];
            if (distance < nearestDistance) {
                nearestDistance = distance;
                nearest = &keys[i];
            }
        }
        std::string lower = Lower(name);
        if (match == nullptr) {
            Say("unknown key \"" + ShownText(name) + "\": not read" +
                (nearest != nullptr ? std::string(" (did you mean ") + nearest->key + "?)" : ""));
        } else if (std::find(seen.begin(), seen.end(), lower) != seen.end()) {
            Say("key \"" + ShownText(name) + "\" is given more than once: the first one counts");
        }
        seen.push_back(lower);
    }

    if (readOn && !logPath_.empty()) {
        Say("log file: " + ShownText(logPath_));
        if (logPath_.size() >= SLOTLOG_NAME_CAPACITY ||
            !LogPathIsValid(logPath_.c_str(), SLOTLOG_NAME_CAPACITY + 1)) {
            Say("  not a valid log path (empty, too long, or holding one of * ? < > | [ ] ; = #)");
            if (fatal == 0) {
                fatal = LOGERR_OPEN_FAILED;
                fatalArgument = logPath_;
            }
        } else {
            Say(LogFileState(logPath_));
        }
    }
    if (fatal != 0) return Fatal(fatal, fatalArgument.c_str());
    Say("");
    Say(enable ? "result: fnLOGInit returns 0: the module starts with logging on"
               : "result: fnLOGInit returns 0: the module starts with logging off");
    return 0;
}

int RunIni(const IniOptions& options) {
    Output out;
    IniExplainer explainer(&out, options);
    uint32_t code = explainer.Run();
    out.Flush();
    return code == 0 ? kExitOk : kExitTrouble;
}

}  // namespace

CommandRun AddIniCommand(CLI::App* app) {
    auto options = std::make_shared<IniOptions>();
    CLI::App* command = app->add_subcommand(
        "ini", "How a module reads an INI file: each key's value, what it becomes and why, "
               "unknown keys, where the log file will be; exit 1 when the module would not "
               "start");
    command->add_option("FILE", options->file, "INI file")->required();
    command->add_flag("--given", options->given,
                      "The module names this file in SLOTLOG_INIT(\"FILE\") instead of reading "
                      "the INI file beside its own file");
    return [options] { return RunIni(*options); };
}
