// The settings report as it stands in the log file and as it reaches the
// debugger output.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "frame/registry.h"
#include "init_test_support.h"
#include "log_test_module.h"
#include "platform/platform.h"
#include "slotlog.h"
#include "support/debug_capture.h"
#include "support/test_environment.h"

namespace {

class InitReport : public ::testing::Test {
protected:
    TempFolder folder_;
    std::string log_ = folder_.File("report.log");
    std::string ini_ = folder_.File("report.ini");
    std::string name_ = UniqueModuleName("report");

    // Starts the module with Enable, File and the given lines.
    uint32_t Start(std::initializer_list<std::string> lines) {
        std::string text = IniText({"Enable=yes", "File=" + log_});
        for (const std::string& line : lines) text += line + "\r\n";
        WriteWholeFile(ini_, text);
        return StartModule(name_, ini_);
    }
    std::vector<std::string> Slots() const {
        std::string content = ReadWholeFile(log_);
        std::vector<std::string> slots;
        for (size_t slot = 1; slot <= SlotCount(content); ++slot) {
            slots.push_back(SlotOf(content, slot));
        }
        return slots;
    }
};

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST_F(InitReport, OnlyEnableAndFileGiveThirteenLines) {
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    ASSERT_EQ(0u, Start({}));
    std::vector<std::string> expected = DefaultReport();
    std::vector<std::string> slots = Slots();
    ASSERT_EQ(expected.size(), slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        EXPECT_EQ(expected[i], TextOf(slots[i]));
        EXPECT_EQ("\r\n", slots[i].substr(198));
        // Only the separator carries the prefix: time, ids, module, source.
        EXPECT_EQ(i > 0, slots[i].compare(0, 84, std::string(84, ' ')) == 0);
    }
    std::string module = Upper(name_);
    EXPECT_EQ(std::string(12 - module.size(), ' ') + module + " init_test.cp 00042 ",
              slots[0].substr(52, 32));
    // Mirrored as written, line by line.
    EXPECT_EQ(slots, capture.WaitFor(slots.size()));
}

TEST_F(InitReport, WrapAtMaxOffLeavesMaxLinesUnread) {
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    ASSERT_EQ(0u, Start({"WrapAtMax=no", "MaxLines=invalid"}));
    std::vector<std::string> expected = DefaultReport();
    expected[3] = SettingLine("WrapAtMax", "no");
    expected.erase(expected.begin() + 4);
    EXPECT_EQ(expected, ReportOf(log_));
    EXPECT_EQ(0u, GetMaxLines(name_.c_str()));
    for (const std::string& text : capture.WaitFor(expected.size())) {
        EXPECT_NE(0, text.compare(0, 13, "****LOG ERROR")) << text;
    }
}

// An invalid value is reported when its key is read and shows again as the
// mirrored error line of the report, right before its setting line.
TEST_F(InitReport, InvalidValuesShowTwiceOnTheDebuggerOutput) {
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    ASSERT_EQ(0u, Start({"Timeout=abc", "LogParams=x"}));
    std::vector<std::string> slots = Slots();
    ASSERT_EQ(15u, slots.size());
    EXPECT_EQ(InvalidSettingLine("Timeout"), TextOf(slots[2]));
    EXPECT_EQ(InvalidSettingLine("LogParams"), TextOf(slots[6]));
    std::vector<std::string> expected;
    expected.push_back(ErrorReport(6, "Timeout"));
    expected.insert(expected.end(), slots.begin(), slots.begin() + 6);
    expected.push_back(ErrorReport(6, "LogParams"));
    expected.insert(expected.end(), slots.begin() + 6, slots.end());
    EXPECT_EQ(expected, capture.WaitFor(expected.size()));
}

// UseOutputDebug takes effect with its own line: the lines before it are
// mirrored, it and the lines after are not; reports still go out.
TEST_F(InitReport, UseOutputDebugOffStopsTheMirrorAtItsLine) {
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    ASSERT_EQ(0u, Start({"UseOutputDebug=no", "LogWave=bad"}));
    std::vector<std::string> slots = Slots();
    ASSERT_EQ(14u, slots.size());
    EXPECT_EQ(SettingLine("UseOutputDebug", "no"), TextOf(slots[8]));
    std::vector<std::string> expected(slots.begin(), slots.begin() + 8);
    expected.push_back(ErrorReport(6, "LogWave"));
    capture.WaitFor(expected.size());
    EXPECT_EQ(expected, capture.Strings());
}

// Lines wider than the text column go on in continuation lines; nothing is
// cut, not even a value of nearly 1024 characters.
TEST_F(InitReport, LongLinesContinueOnFurtherLines) {
    std::string digits(1000, '7');
    std::string pattern(250, 'p');
    ASSERT_EQ(0u, Start({"Timeout=" + digits, "FilterComments=" + pattern}));
    std::string content = ReadWholeFile(log_);
    ASSERT_EQ(0u, (content.size() - kHeaderSize) % kSlotSize);
    std::vector<std::string> slots = Slots();
    std::vector<std::string> expected = DefaultReport();
    expected[2] = SettingLine("Timeout", digits);
    expected[12] = SettingLine("FilterComments", "\"" + pattern + "\"");
    // Join each setting line's pieces: a full text column means more follows.
    std::vector<std::string> joined;
    bool continues = false;
    for (const std::string& slot : slots) {
        EXPECT_EQ("\r\n", slot.substr(198));
        std::string text = slot.substr(84, 114);
        if (continues) {
            EXPECT_EQ(std::string(84, ' '), slot.substr(0, 84));
            joined.back() += TextOf(slot);
        } else {
            joined.push_back(TextOf(slot));
        }
        continues = text.back() != ' ' && &slot != &slots[0];
    }
    EXPECT_EQ(expected, joined);
    EXPECT_EQ(4294967295u, GetTimeout(name_.c_str()));
}

// Another writer takes the log file's lock right after the second line and
// keeps it: the third line times out. It takes the lock within the unlock
// that ends the second line, so that no line can come between.
TEST_F(InitReport, LockTimeoutOnTheThirdLine) {
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    TempFolder folder;
    std::string log = folder.File("locked.log");
    std::string ini = folder.File("locked.ini");
    WriteWholeFile(ini, IniText({"Enable=yes", "File=" + log, "Timeout=1000"}));
    std::string name = UniqueModuleName("locked");
    const PlatformFileApi* files = PlatformDefaultFileApi();
    PlatformFile other = PLATFORM_NO_FILE;
    auto takeAfterSecondLine = [&](PlatformFile file, uint32_t offset, uint32_t length) {
        uint64_t size = 0;
        if (other != PLATFORM_NO_FILE || offset != 0 || length != kHeaderSize ||
            !files->size(file, &size) || size != kHeaderSize + 2 * kSlotSize) {
            return;
        }
        ASSERT_EQ(PLATFORM_OPENED, files->open(log.c_str(), PLATFORM_OPEN_EXISTING, &other));
        ASSERT_EQ(1, files->lock(other, 0, kHeaderSize));
    };
    uint32_t result;
    int handles;
    {
        CountingFileApi counting(takeAfterSecondLine);
        result = StartModule(name, ini);
        handles = CountingFileApi::OpenHandles();
    }
    ASSERT_NE(PLATFORM_NO_FILE, other) << "the second line never let go of the lock";
    files->unlock(other, 0, kHeaderSize);
    files->close(other);

    EXPECT_EQ(LOGERR_LOCK_TIMEOUT, result);
    EXPECT_EQ(0, handles);
    std::vector<std::string> lines = DefaultReport();
    lines.resize(2);
    EXPECT_EQ(lines, ReportOf(log));
    EXPECT_EQ(1, fnLOGEnabled(name.c_str()));
    EXPECT_EQ(LOGERR_REINIT, StartModule(name, ini));
    std::vector<std::string> strings = capture.WaitFor(3);
    ASSERT_EQ(3u, strings.size());
    EXPECT_EQ(ErrorReport(11, log), strings.back());
}

}  // namespace
