// A write that fails in the middle of a long entry ends it there.
#include <gtest/gtest.h>

#include <string>

#include "entry_module.h"
#include "platform/platform.h"
#include "slotlog.h"

namespace {

// The platform's file table with the line slots that writes carry counted,
// and the write that carries the Nth stopped in front of it, as a full disk
// stops it.
PlatformFileApi g_failing;
int g_lineWrites = 0;
int g_failAt = 0;

uint32_t CountedWriteAt(PlatformFile file, uint64_t offset, const void* buffer, uint32_t count,
                        uint32_t* done) {
    if (offset >= 1000) {
        for (uint32_t slot = 0; slot * 200 < count; ++slot) {
            if (++g_lineWrites != g_failAt) continue;
            uint32_t result = PlatformDefaultFileApi()->writeAt(file, offset, buffer, slot * 200, done);
            return result == PLATFORM_WRITE_DONE ? PLATFORM_WRITE_FAILED : result;
        }
    }
    return PlatformDefaultFileApi()->writeAt(file, offset, buffer, count, done);
}

TEST(EntryWriteFailure, SecondLineOfThreeEndsTheComment) {
    EntryModule module("failing");
    std::string comment(3 * 106, 'c');
    g_failing = *PlatformDefaultFileApi();
    g_failing.writeAt = CountedWriteAt;
    g_lineWrites = 0;
    g_failAt = 2;
    PlatformSetFileApi(&g_failing);
    uint32_t result = fnLOGComment(module.Name(), 260, kSourceFile, 260, kSourceLine,
                                   comment.c_str(), 1024);
    PlatformSetFileApi(nullptr);

    EXPECT_EQ(LOGERR_WRITE_FAILED, result);
    EXPECT_EQ(2, g_lineWrites);  // no third line tried
    std::vector<LogLine> lines = module.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(Column(std::string(8, ' ') + comment.substr(0, 106)), lines[0].text);
}

}  // namespace
