// The escaping of logged bytes against a plain byte-by-byte reading of its
// rule, for texts of every length up to a few words with the bytes that
// matter at every place: the fast paths (sixteen and eight bytes at a time,
// the last eight) must give the same.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text/escape.h"

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0.
size_t Utf8(const std::string& text, size_t at) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    unsigned char second = static_cast<unsigned char>(text[at + 1]);
    unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

std::string Hex(const char* prefix, unsigned char c) {
    char text[8];
    snprintf(text, sizeof text, "%s%02x", prefix, c);
    return text;
}

std::string ShownByRule(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        size_t utf8 = Utf8(text, at);
        bool c1 = utf8 == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
        if (c >= 0x20 && c < 0x7F) {
            out += text[at++];
        } else if (utf8 > 0 && !c1) {
            out += text.substr(at, utf8);
            at += utf8;
        } else {
            size_t count = c1 ? 2 : 1;
            for (size_t i = 0; i < count; ++i) out += Hex("\\x", static_cast<unsigned char>(text[at + i]));
            at += count;
        }
    }
    return out;
}

std::string JsonByRule(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        size_t utf8 = Utf8(text, at);
        bool c1 = utf8 == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += text[at++];
        } else if (c == '\n' || c == '\r' || c == '\t') {
            out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
            ++at;
        } else if (c >= 0x20 && c < 0x7F) {
            out += text[at++];
        } else if (utf8 > 0 && !c1) {
            out += text.substr(at, utf8);
            at += utf8;
        } else {
            out += Hex("\\u00", c1 ? static_cast<unsigned char>(text[at + 1]) : c);
            at += c1 ? 2 : 1;
        }
    }
    return out;
}

TEST(Escape, MatchesItsRuleForAnyBytes) {
    const std::string pieces[] = {"a", "Z", " ", "~", "\"", "\\", "\x1b", "\x07", "\t", "\n",
                                  "\r", std::string(1, '\0'), "\x7f", "\x80", "\x9b", "\xe9",
                                  "\xff", "\xc3\xa9", "\xc2\x9b", "\xc2", "\xe2\x82\xac",
                                  "\xed\xa0\x80", "\xf0\x9f\x98\x80", "\xf4\x90\x80\x80"};
    std::mt19937 random(12345);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        size_t words = random() % 12;
        for (size_t i = 0; i < words; ++i) {
            // Mostly plain runs of any length, now and then a byte that matters.
            if (random() % 3 != 0) {
                text += std::string(random() % 20, static_cast<char>('a' + random() % 26));
            } else {
                text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
            }
        }
        std::string shown(ShownCapacity(text.size()) + 16, '?');
        shown.resize(static_cast<size_t>(AppendShown(&shown[0], text.data(), text.size()) - &shown[0]));
        ASSERT_EQ(ShownByRule(text), shown) << round;
        std::string json(JsonCapacity(text.size()) + 16, '?');
        json.resize(static_cast<size_t>(AppendJson(&json[0], text.data(), text.size()) - &json[0]));
        ASSERT_EQ(JsonByRule(text), json) << round;
    }
}

}  // namespace
