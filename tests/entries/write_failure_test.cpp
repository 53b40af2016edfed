// A write that fails in the middle of a long entry ends it there.
#include <gtest/gtest.h>

#include <string>

#include "entry_module.h"
#include "platform/platform.h"
#include "slotlog.h"

namespace {

// The platform's file table with line writes counted and the Nth refused.
PlatformFileApi g_failing;
int g_lineWrites = 0;
int g_failAt = 0;

int CountedWrite(PlatformFile file, const void* buffer, uint32_t count) {
    if (count == 200 && ++g_lineWrites == g_failAt) return 0;
    return PlatformDefaultFileApi()->write(file, buffer, count);
}

TEST(EntryWriteFailure, SecondLineOfThreeEndsTheComment) {
    EntryModule module("failing");
    std::string comment(3 * 106, 'c');
    g_failing = *PlatformDefaultFileApi();
    g_failing.write = CountedWrite;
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
