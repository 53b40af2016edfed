#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "entries/filter.h"

namespace {

const uint32_t kWhole = 260;

struct Case {
    const char* pattern;
    const char* text;
    uint32_t textMaximum;
    uint32_t expected;
};

const Case kCases[] = {
    // Patterns that let everything through.
    {"", "anything", kWhole, 1},
    {"", "", kWhole, 1},
    {nullptr, "anything", kWhole, 1},
    {nullptr, nullptr, kWhole, 1},
    {"*", "", kWhole, 1},
    {"**", "abc", kWhole, 1},
    {"***", nullptr, kWhole, 1},
    // S and S*: the text begins with S.
    {"abc", "abc", kWhole, 1},
    {"abc", "abcdef", kWhole, 1},
    {"abc", "xabc", kWhole, 0},
    {"abc", "ab", kWhole, 0},
    {"abc*", "abcdef", kWhole, 1},
    {"abc*", "ab", 2, 0},
    {"func*", "Func", kWhole, 0},
    {"?", "x", kWhole, 0},
    {"?", "?x", kWhole, 1},
    // *S: the text ends with S.
    {"*def", "abcdef", kWhole, 1},
    {"*def", "def", kWhole, 1},
    {"*def", "defx", kWhole, 0},
    {"*def", "ef", kWhole, 0},
    // *S*: the text contains S.
    {"*cd*", "abcdef", kWhole, 1},
    {"*cd*", "abdcef", kWhole, 0},
    {"*b*", "b", kWhole, 1},
    // A*Z: segments never share a character.
    {"a*a", "a", kWhole, 0},
    {"a*a", "aa", kWhole, 1},
    {"a*a", "abca", kWhole, 1},
    {"abc*cde", "abcde", kWhole, 0},
    {"abc*cde", "abccde", kWhole, 1},
    {"a**z", "az", kWhole, 1},
    // A*S*Z.
    {"a*b*c", "abc", kWhole, 1},
    {"a*b*c", "acbc", kWhole, 1},
    {"a*b*c", "acb", kWhole, 0},
    {"a*bb*b", "abbb", kWhole, 1},
    {"a*bb*b", "abb", kWhole, 0},
    {"*ab*ab*", "xabyab", kWhole, 1},
    {"*ab*ab*", "xaba", kWhole, 0},
    // The text counts only up to its maximum.
    {"abc", "abcdef", 3, 1},
    {"*def", "abcdef", 3, 0},
    {"*c", "abcdef", 3, 1},
    {"a", "abc", 0, 0},
    {"*", "abc", 0, 1},
};

TEST(Filter, PatternShapes) {
    for (const Case& c : kCases) {
        EXPECT_EQ(c.expected, FilterMatches(c.text, c.textMaximum, c.pattern, kWhole))
            << "pattern '" << (c.pattern ? c.pattern : "(null)") << "' text '"
            << (c.text ? c.text : "(null)") << "' maximum " << c.textMaximum;
    }
}

// The pattern taken apart first, as the registry stores a filter pattern.
uint32_t PreparedMatches(const char* text, uint32_t textMaximum, const char* pattern) {
    uint32_t length = pattern != nullptr ? static_cast<uint32_t>(strlen(pattern)) : 0;
    std::vector<char> memory(PreparedPatternSize(length));
    PreparedPattern* prepared = reinterpret_cast<PreparedPattern*>(memory.data());
    PreparePattern(pattern, length, prepared);
    return FilterMatchesPrepared(text, textMaximum, prepared);
}

TEST(Filter, PreparedPatternShapes) {
    for (const Case& c : kCases) {
        EXPECT_EQ(c.expected, PreparedMatches(c.text, c.textMaximum, c.pattern))
            << "pattern '" << (c.pattern ? c.pattern : "(null)") << "' text '"
            << (c.text ? c.text : "(null)") << "' maximum " << c.textMaximum;
    }
    EXPECT_EQ(1u, FilterMatchesPrepared("anything", kWhole, nullptr));
}

TEST(Filter, PatternCountsOnlyUpToItsMaximum) {
    EXPECT_EQ(1u, FilterMatches("abx", kWhole, "abc", 2));
    EXPECT_EQ(1u, FilterMatches("zzz", kWhole, "*q", 1));
}

TEST(Filter, ReadsNothingBeyondEitherMaximum) {
    // Neither buffer is terminated: a read past the counted part would be
    // seen by the sanitizers.
    char text[3] = {'a', 'b', 'c'};
    char pattern[2] = {'*', 'c'};
    EXPECT_EQ(1u, FilterMatches(text, sizeof text, pattern, sizeof pattern));
    EXPECT_EQ(0u, FilterMatches(text, 2, pattern, sizeof pattern));
}

TEST(Filter, RepeatableAndPatternUnchanged) {
    char pattern[] = "*cd*";
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(1u, FilterMatches("abcdef", kWhole, pattern, kWhole));
        EXPECT_EQ(0u, FilterMatches("abdcef", kWhole, pattern, kWhole));
    }
    EXPECT_STREQ("*cd*", pattern);
}

// Plain glob matching by backtracking, both ends anchored.
bool Glob(const char* text, const char* pattern) {
    if (*pattern == '\0') return *text == '\0';
    if (*pattern == '*') {
        for (const char* rest = text;; ++rest) {
            if (Glob(rest, pattern + 1)) return true;
            if (*rest == '\0') return false;
        }
    }
    return *text == *pattern && Glob(text + 1, pattern + 1);
}

// A pattern without "*" tests only the beginning of a text.
bool Reference(const std::string& text, const std::string& pattern) {
    std::string anchored = pattern.find('*') == std::string::npos ? pattern + "*" : pattern;
    return Glob(text.c_str(), anchored.c_str());
}

std::string RandomWord(std::mt19937& random, const char* alphabet, int alphabetSize) {
    std::string word;
    int length = static_cast<int>(random() % 7);
    for (int i = 0; i < length; ++i) word += alphabet[random() % alphabetSize];
    return word;
}

TEST(Filter, AgreesWithBacktrackingMatcher) {
    std::mt19937 random(20240613);
    for (int round = 0; round < 50000; ++round) {
        std::string text = RandomWord(random, "ab", 2);
        std::string pattern = RandomWord(random, "ab*", 3);
        uint32_t expected = Reference(text, pattern) ? 1u : 0u;
        ASSERT_EQ(expected, FilterMatches(text.c_str(), kWhole, pattern.c_str(), kWhole))
            << "pattern '" << pattern << "' text '" << text << "'";
        ASSERT_EQ(expected, PreparedMatches(text.c_str(), kWhole, pattern.c_str()))
            << "prepared pattern '" << pattern << "' text '" << text << "'";
    }
}

}  // namespace
