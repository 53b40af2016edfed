#include "entry_module.h"

#include "frame/registry.h"

const char* const kSourceFile = "layout.cpp";

EntryModule::EntryModule(const char* stem, bool mirror)
    : name_(UniqueModuleName(stem)), logPath_(folder_.File("entries.log")) {
    RegisterModule(name_.c_str(), 260);
    SetFile(name_.c_str(), logPath_.c_str());
    SetTimeout(name_.c_str(), 2000);
    SetUseOutputDebug(name_.c_str(), mirror ? 1 : 0);
    SetEnable(name_.c_str(), 1);
}

std::vector<LogLine> EntryModule::Lines() const { return ReadLogLines(logPath_); }

std::vector<LogLine> ReadLogLines(const std::string& path) {
    std::string content = ReadWholeFile(path);
    std::vector<LogLine> lines;
    for (size_t at = 1000; at < content.size(); at += 200) {
        std::string slot = content.substr(at, 200);
        LogLine line;
        line.prefix = slot.substr(0, 84);
        if (slot.size() > 84) line.text = slot.substr(84, 114);
        if (slot.size() > 198) line.end = slot.substr(198);
        lines.push_back(line);
    }
    return lines;
}

void WriteIni(const std::string& iniPath, const std::string& logPath,
              const std::string& extraLines) {
    WriteWholeFile(iniPath, "[LOGInitSettings]\r\nEnable=yes\r\nFile=" + logPath + "\r\n" +
                                "UseOutputDebug=no\r\n" + extraLines);
}

std::string Column(const std::string& text) {
    return text.size() < 114 ? text + std::string(114 - text.size(), ' ') : text;
}

std::string Counted(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}
