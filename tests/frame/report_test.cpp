#include <gtest/gtest.h>

#include <string>

#include "frame/registry.h"
#include "frame/report.h"
#include "platform/platform.h"
#include "slotlog.h"
#include "support/debug_capture.h"

namespace {

// The message texts as users see them; written out here so that a change to
// the table shows up as a failure.
const char* const kMessages[] = {
    nullptr,
    "LOG was not initialized.",
    "Attempt to re-init LOG.",
    "Invalid initialization file %s.",
    "Log enable switch not found in %s. Logging is disabled.",
    "Log file path not found in %s. Logging is disabled.",
    "Invalid setting for switch %s. Using default.",
    "Failed to open log file %s.",
    "Log file write error on %s.",
    "Read error on log file %s.",
    "Invalid parameter.",
    "Timeout encountered while waiting to lock log file %s.",
    "Out of memory when trying to allocate %d bytes.",
    "Invalid or damaged log file %s.",
    "Invalid name for calling binary module name %s. May be caused by differing binary "
    "module filename and module's MODULE_SHORTNAME macro.",
};

TEST(MessageTable, HoldsTheFourteenTexts) {
    for (uint32_t number = 1; number <= 14; ++number) {
        char text[1024];
        uint32_t length = PlatformLoadMessage(GetLibraryInstance(), number, text, sizeof text);
        EXPECT_STREQ(kMessages[number], text) << "message " << number;
        EXPECT_EQ(strlen(kMessages[number]), length);
    }
    for (uint32_t number : {0u, 15u, 100u, 70000u}) {
        char text[16] = "garbage";
        EXPECT_EQ(0u, PlatformLoadMessage(GetLibraryInstance(), number, text, sizeof text));
        EXPECT_STREQ("", text) << "message " << number;
    }
    // A buffer too small for the text gets what fits of it, terminated.
    char cut[8] = "garbage";
    EXPECT_EQ(7u, PlatformLoadMessage(GetLibraryInstance(), 7, cut, sizeof cut));
    EXPECT_STREQ("Failed ", cut);
    EXPECT_EQ(0u, PlatformLoadMessage(GetLibraryInstance(), 7, cut, 1));
    EXPECT_STREQ("", cut);
}

TEST(FormatBounded, FormatsAndCutsAtCapacity) {
    char buffer[16];
    EXPECT_EQ(8, FormatBounded(buffer, sizeof buffer, sizeof buffer, "%s%05d", "ab-", 42));
    EXPECT_STREQ("ab-00042", buffer);
    EXPECT_EQ(15, FormatBounded(buffer, sizeof buffer, sizeof buffer, "%-*s", 15, "x"));
    EXPECT_EQ(-1, FormatBounded(buffer, sizeof buffer, sizeof buffer, "%-*s", 16, "x"));
    EXPECT_EQ(std::string("x") + std::string(14, ' '), buffer);
    EXPECT_EQ(-1, FormatBounded(buffer, sizeof buffer, 4, "%s", "abcdef"));
    EXPECT_STREQ("abcd", buffer);
    EXPECT_EQ(12, FormatBounded(buffer, sizeof buffer, sizeof buffer, "%*s%0*d|%04X", 3, "a", 4,
                                7, 1234u));
    EXPECT_STREQ("  a0007|04D2", buffer);
}

class ReportErrorTest : public ::testing::Test {
protected:
    DebugCapture capture;
    void SetUp() override { ASSERT_TRUE(capture.Active()); }
};

TEST_F(ReportErrorTest, SendsNumberedLines) {
    struct Case {
        uint32_t number;
        const char* argument;
        const char* line;
    };
    const Case cases[] = {
        {1, nullptr, "****LOG ERROR 00001 LOG was not initialized.\n"},
        {7, "C:\\Logs\\app.log", "****LOG ERROR 00007 Failed to open log file C:\\Logs\\app.log.\n"},
        {12, nullptr, "****LOG ERROR 00012 Out of memory when trying to allocate %d bytes.\n"},
        {2, "ignored", "****LOG ERROR 00002 Attempt to re-init LOG.\n"},
        {10, "ignored", "****LOG ERROR 00010 Invalid parameter.\n"},
        {0, nullptr, "****LOG ERROR 00000 \n"},
        {15, "x", "****LOG ERROR 00015 \n"},
        {123456, nullptr, "****LOG ERROR 123456 \n"},
        {6, "100%s", "****LOG ERROR 00006 Invalid setting for switch 100%s. Using default.\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.number, ReportError(c.number, c.argument, nullptr, 0));
    std::vector<std::string> strings = capture.WaitFor(sizeof cases / sizeof cases[0]);
    ASSERT_EQ(sizeof cases / sizeof cases[0], strings.size());
    for (size_t i = 0; i < strings.size(); ++i) EXPECT_EQ(cases[i].line, strings[i]);
}

TEST_F(ReportErrorTest, NumberArgumentAndCopyBuffer) {
    char copy[1024];
    EXPECT_EQ(12u, ReportErrorCount(12, 27, copy, sizeof copy));
    EXPECT_STREQ("****LOG ERROR 00012 Out of memory when trying to allocate 27 bytes.", copy);
    EXPECT_EQ(6u, ReportError(6, "Timeout", copy, sizeof copy));
    EXPECT_STREQ("****LOG ERROR 00006 Invalid setting for switch Timeout. Using default.", copy);
    std::vector<std::string> strings = capture.WaitFor(2);
    ASSERT_EQ(2u, strings.size());
    EXPECT_EQ("****LOG ERROR 00012 Out of memory when trying to allocate 27 bytes.\n", strings[0]);
    EXPECT_EQ("****LOG ERROR 00006 Invalid setting for switch Timeout. Using default.\n",
              strings[1]);
}

TEST_F(ReportErrorTest, SmallCopyBufferIsCutAndTerminated) {
    char copy[8];
    ReportError(1, nullptr, copy, sizeof copy);
    EXPECT_STREQ("****LOG", copy);
}

}  // namespace
