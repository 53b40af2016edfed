#include <gtest/gtest.h>

#include <string>

#include "frame/validation.h"

namespace {

struct Case {
    const char* label;
    std::string text;
    uint32_t maximum;
    uint32_t nameValid;
    uint32_t pathValid;
};

TEST(Validation, NamesAndPaths) {
    const Case cases[] = {
        {"empty", "", 260, 1, 1},
        {"259 characters", std::string(259, 'a'), 260, 1, 1},
        {"260 characters", std::string(260, 'a'), 260, 0, 0},
        {"260 characters, larger maximum", std::string(260, 'a'), 1000, 0, 0},
        {"300 characters, maximum 10", std::string(300, 'a'), 10, 1, 1},
        {"colon after the maximum", "AB:C", 2, 0, 1},
        {"dot and blank", "my module.dll", 260, 1, 1},
        {"backslash", "a\\b", 260, 0, 1},
        {"slash", "a/b", 260, 0, 1},
        {"drive path", "C:\\Logs\\app.log", 260, 0, 1},
        {"semicolon", "a;b.log", 260, 1, 0},
        {"hash", "a#b.log", 260, 1, 0},
        {"equals", "a=b", 260, 1, 0},
        {"brackets", "a[1]", 260, 1, 0},
        {"question mark", "a?", 260, 0, 0},
        {"star", "a*", 260, 0, 0},
        {"angle brackets", "<a>", 260, 0, 0},
        {"pipe", "a|b", 260, 0, 0},
        {"double quote", "a\"b", 260, 0, 1},
        {"high characters", "\xe4\xf6\xfc", 260, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.nameValid, ModuleNameIsValid(c.text.c_str(), c.maximum)) << c.label;
        EXPECT_EQ(c.pathValid, LogPathIsValid(c.text.c_str(), c.maximum)) << c.label;
    }
}

TEST(Validation, NullIsInvalid) {
    EXPECT_EQ(0u, ModuleNameIsValid(nullptr, 260));
    EXPECT_EQ(0u, LogPathIsValid(nullptr, 260));
}

}  // namespace
