#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "system/durable_file.h"

namespace {

std::string Contents(const std::string& path) {
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return "(missing)";
    char buffer[256];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    fclose(file);
    return text;
}

void Plant(const std::string& path, const std::string& text) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

TEST(DurableFile, ReplacesWholeAndNeverOpensAPlantedName) {
    const std::string path = "durable_test.state";
    remove(path.c_str());
    // The name a temporary had before: another user's file stays as it is,
    // and stops nothing.
    Plant(path + ".tmp", "planted\n");
    for (const char* text : {"one\n", "two, longer\n", ""}) {
        std::string error;
        ASSERT_TRUE(ReplaceFileContents(path, text, &error)) << error;
        std::string read;
        EXPECT_EQ(ReadSmallFile(path, 64, &read, &error), SmallFileRead::Read) << error;
        EXPECT_EQ(read, text);
    }
    EXPECT_EQ(Contents(path + ".tmp"), "planted\n");
    remove(path.c_str());
    remove((path + ".tmp").c_str());
}

TEST(DurableFile, ReadsOnlyARegularFileOfBoundedSize) {
    const std::string path = "durable_test.large";
    Plant(path, std::string(65, 'x'));
    struct Case {
        const char* path;
        size_t largest;
        SmallFileRead expected;
        const char* said;  // in the reason
    } cases[] = {
        {"durable_test.large", 65, SmallFileRead::Read, ""},
        {"durable_test.large", 64, SmallFileRead::Failed, "larger than 64 bytes"},
        {"durable_test.absent", 64, SmallFileRead::Missing, ""},
        {".", 64, SmallFileRead::Failed, "cannot read ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.largest));
        std::string read;
        std::string error;
        EXPECT_EQ(ReadSmallFile(c.path, c.largest, &read, &error), c.expected);
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
    remove(path.c_str());
}

}  // namespace
