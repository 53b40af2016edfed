// The Linux INI reader (PlatformReadProfileString) on arbitrary file
// contents, against a reference reading of the same rules: section and key
// names compared without regard to case, blanks (space, tab, CR, LF) around
// names and values dropped, one pair of matching quotes (" or ') around a
// value removed, lines beginning with ";" ignored, only the first section of
// the name looked at and the first matching key in it taken, the value cut to
// the buffer. Lines end at LF; a line is read up to 4095 bytes and up to a
// zero byte in it.
//
// Input: the buffer capacity (16 bits, modulo 2049), then the file. The
// queries are the settings keys of fnLOGInit and the first section and key
// names that the file itself holds.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/platform.h"

namespace {

const size_t kLineBytes = 4095;
const char kDefault[] = "<not found>";
const char* const kKeys[] = {"Enable",       "File",           "Timeout",         "WrapAtMax",
                             "MaxLines",     "LogParams",      "LogComments",     "LogVariables",
                             "UseOutputDebug", "LogWave",      "FilterFunctions", "FilterVariables",
                             "FilterComments"};

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && Blank(text[begin])) ++begin;
    while (end > begin && Blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The file's lines as the reader sees them, each trimmed.
std::vector<std::string> LinesOf(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < size) {
        const uint8_t* feed = static_cast<const uint8_t*>(memchr(data + at, '\n', size - at));
        size_t end = feed ? static_cast<size_t>(feed - data) : size;
        std::string line(reinterpret_cast<const char*>(data + at), end - at);
        line = line.substr(0, kLineBytes);
        line = line.substr(0, line.find('\0'));
        lines.push_back(Trimmed(line));
        at = end + 1;
    }
    return lines;
}

bool IsSectionLine(const std::string& line) { return !line.empty() && line[0] == '['; }

std::string SectionName(const std::string& line) {
    size_t close = line.find(']');
    return Trimmed(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

bool Ignored(const std::string& line) { return line.empty() || line[0] == ';'; }

// Where the value is found; false when the key is not there.
bool ReferenceValue(const std::vector<std::string>& lines, const std::string& section,
                    const std::string& key, std::string* value) {
    bool inSection = false;
    for (const std::string& line : lines) {
        if (Ignored(line)) continue;
        if (IsSectionLine(line)) {
            if (inSection) return false;
            inSection = SameIgnoringCase(SectionName(line), section);
            continue;
        }
        size_t equals = line.find('=');
        if (!inSection || equals == std::string::npos) continue;
        if (!SameIgnoringCase(Trimmed(line.substr(0, equals)), key)) continue;
        std::string text = Trimmed(line.substr(equals + 1));
        if (text.size() >= 2 && (text[0] == '"' || text[0] == '\'') && text.back() == text[0]) {
            text = text.substr(1, text.size() - 2);
        }
        *value = text;
        return true;
    }
    return false;
}

// The first section name and the first key name the file holds.
void NamesIn(const std::vector<std::string>& lines, std::string* section, std::string* key) {
    bool haveSection = false;
    for (const std::string& line : lines) {
        if (Ignored(line)) continue;
        if (IsSectionLine(line)) {
            if (haveSection) continue;
            *section = SectionName(line);
            haveSection = true;
        } else if (haveSection && line.find('=') != std::string::npos) {
            *key = Trimmed(line.substr(0, line.find('=')));
            return;
        }
    }
}

std::string g_path;

void CheckQuery(const std::vector<std::string>& lines, const std::string& section,
                const std::string& key, uint32_t capacity) {
    // A name with a zero byte cannot be passed as a C string.
    if (section.find('\0') != std::string::npos || key.find('\0') != std::string::npos) return;
    std::string expected = kDefault;
    ReferenceValue(lines, section, key, &expected);
    if (capacity > 0 && expected.size() > capacity - 1) expected.resize(capacity - 1);

    std::vector<char> buffer(capacity + 1, '\x7f');  // one guard byte
    uint32_t length = PlatformReadProfileString(section.c_str(), key.c_str(), kDefault,
                                                buffer.data(), capacity, g_path.c_str());
    if (capacity == 0) {
        FuzzCheck(length == 0 && buffer[0] == '\x7f', "a zero capacity must write nothing");
        return;
    }
    FuzzCheck(length == expected.size(), "the value's length differs from the reference");
    FuzzCheck(memcmp(buffer.data(), expected.data(), expected.size()) == 0,
              "the value differs from the reference");
    FuzzCheck(buffer[length] == '\0', "the value is not terminated");
    FuzzCheck(buffer[capacity] == '\x7f', "written beyond the capacity");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = getenv("TMPDIR");
    g_path = std::string(folder && *folder ? folder : "/tmp") + "/profile_fuzzer." +
             std::to_string(getpid()) + ".ini";
    atexit([] { unlink(g_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t capacity = (data[0] | (static_cast<uint32_t>(data[1]) << 8)) % 2049;
    data += 2;
    size -= 2;
    FILE* file = fopen(g_path.c_str(), "wb");
    FuzzCheck(file != nullptr, "cannot write the INI file");
    if (size > 0) fwrite(data, 1, size, file);
    fclose(file);

    const std::vector<std::string> lines = LinesOf(data, size);
    for (const char* key : kKeys) CheckQuery(lines, "LOGInitSettings", key, capacity);
    std::string section, key;
    NamesIn(lines, &section, &key);
    CheckQuery(lines, section, key, capacity);
    return 0;
}
