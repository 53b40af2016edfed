#include <gtest/gtest.h>

#include <string>

#include "log_test_module.h"
#include "slotlog.h"
#include "support/debug_capture.h"
#include "support/test_environment.h"

namespace {

class RecordWriter : public ::testing::Test {
protected:
    TempFolder folder_;
    std::string Log(const char* name = "ring.log") const { return folder_.File(name); }
};

struct RingStepCase {
    int line;
    size_t slot;       // where the line went
    size_t separator;  // slot of the separator line, 0 for none
    long long marker;  // after the line
    size_t slots;      // lines in the file
};

TEST_F(RecordWriter, RingWithFiveLinesWalksItsSlots) {
    const RingStepCase cases[] = {
        {1, 1, 0, 0, 1},  {2, 2, 0, 0, 2},  {3, 3, 0, 0, 3}, {4, 4, 0, 0, 4},
        {5, 5, 0, 0, 5},  {6, 1, 2, 2, 5},  {7, 2, 3, 3, 5}, {8, 3, 4, 4, 5},
        {9, 4, 5, 5, 5},  {10, 5, 0, 0, 5}, {11, 1, 2, 2, 5},
    };
    ModuleOptions options;
    options.maxLines = 5;
    TestModule module(Log(), options);
    for (const RingStepCase& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line));
        ASSERT_EQ(0u, module.Write("line " + std::to_string(c.line)));
        std::string content = ReadWholeFile(module.Path());
        EXPECT_EQ(kHeaderSize + c.slots * kSlotSize, content.size());
        EXPECT_EQ(c.marker, MarkerOf(content));
        EXPECT_EQ("line " + std::to_string(c.line), TextOf(SlotOf(content, c.slot)));
        for (size_t slot = 1; slot <= c.slots; ++slot) {
            EXPECT_EQ(slot == c.separator, IsSeparator(SlotOf(content, slot))) << "slot " << slot;
        }
    }
}

TEST_F(RecordWriter, SmallAndMissingLimits) {
    struct Case {
        const char* name;
        uint32_t wrapAtMax;
        uint32_t maxLines;
        int lines;
        size_t slots;  // afterwards
        const char* lastInSlot1;
    };
    const Case cases[] = {
        {"one line rewritten", 1, 1, 4, 1, "line 4"},
        {"no limit", 1, 0, 7, 7, "line 1"},
        {"wrap off", 0, 3, 7, 7, "line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleOptions options;
        options.wrapAtMax = c.wrapAtMax;
        options.maxLines = c.maxLines;
        TestModule module(Log(c.name), options);
        for (int i = 1; i <= c.lines; ++i) {
            ASSERT_EQ(0u, module.Write("line " + std::to_string(i)));
        }
        std::string content = ReadWholeFile(module.Path());
        EXPECT_EQ(kHeaderSize + c.slots * kSlotSize, content.size());
        EXPECT_EQ(0, MarkerOf(content));
        EXPECT_EQ(c.lastInSlot1, TextOf(SlotOf(content, 1)));
        EXPECT_EQ(std::string::npos, content.find(SeparatorLine()));
    }
}

TEST_F(RecordWriter, MirrorsExactlyWhatItWrites) {
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    ModuleOptions options;
    options.maxLines = 2;
    options.useOutputDebug = 1;
    TestModule module(Log(), options);
    ASSERT_EQ(0u, module.Write("first"));
    ASSERT_EQ(0u, module.Write("second", false));
    ASSERT_EQ(0u, module.Write("third"));  // closes the ring: line and separator
    std::vector<std::string> strings = capture.WaitFor(3);
    ASSERT_EQ(3u, strings.size());
    std::string content = ReadWholeFile(module.Path());
    EXPECT_EQ(std::string(84, ' ') + "second" + std::string(108, ' ') + "\r\n", strings[1]);
    EXPECT_EQ(400u, strings[2].size());
    EXPECT_EQ(SlotOf(content, 1) + SeparatorLine(), strings[2]);

    ModuleOptions quiet;
    TestModule silent(Log("quiet.log"), quiet);
    ASSERT_EQ(0u, silent.Write("not mirrored"));
    EXPECT_EQ(3u, capture.Strings().size());
}

}  // namespace
