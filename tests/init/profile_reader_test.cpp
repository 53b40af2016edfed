// The INI reading that fnLOGInit relies on, the same on every platform.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "platform/platform.h"
#include "support/long_paths.h"
#include "support/test_environment.h"

namespace {

const char kSection[] = "LOGInitSettings";
const char kMissing[] = "$$$DUMMY$$$";

TEST(ProfileReader, FindsValuesAsWindowsProfileFilesDo) {
    struct Case {
        const char* name;
        const char* content;
        const char* expected;
    };
    const Case cases[] = {
        {"plain", "[LOGInitSettings]\r\nEnable=yes\r\n", "yes"},
        {"line feeds only", "[LOGInitSettings]\nEnable=yes\n", "yes"},
        {"no line end at the end", "[LOGInitSettings]\r\nEnable=yes", "yes"},
        {"names in any case", "[loginitsettings]\r\nENABLE=yes\r\n", "yes"},
        {"blanks around names and value",
         "  [LOGInitSettings]  \r\n \t Enable \t=  yes please \t\r\n", "yes please"},
        {"double quotes removed", "[LOGInitSettings]\r\nEnable=\"yes\"\r\n", "yes"},
        {"single quotes removed", "[LOGInitSettings]\r\nEnable='yes'\r\n", "yes"},
        {"blanks inside quotes kept", "[LOGInitSettings]\r\nEnable=\" a b \"\r\n", " a b "},
        {"quotes that differ kept", "[LOGInitSettings]\r\nEnable=\"yes'\r\n", "\"yes'"},
        {"comment line skipped",
         "[LOGInitSettings]\r\n;Enable=no\r\n  ;Enable=no\r\nEnable=yes\r\n", "yes"},
        {"only a comment", "[LOGInitSettings]\r\n;Enable=yes\r\n", kMissing},
        {"first key wins", "[LOGInitSettings]\r\nEnable=yes\r\nEnable=no\r\n", "yes"},
        {"first section wins",
         "[LOGInitSettings]\r\nEnable=yes\r\n[LOGInitSettings]\r\nEnable=no\r\n", "yes"},
        {"key of another section", "[Other]\r\nEnable=yes\r\n[LOGInitSettings]\r\nFile=x\r\n",
         kMissing},
        {"key before every section", "Enable=yes\r\n[LOGInitSettings]\r\n", kMissing},
        {"empty value", "[LOGInitSettings]\r\nEnable=\r\n", ""},
        {"value with equals signs", "[LOGInitSettings]\r\nEnable=a=b\r\n", "a=b"},
        {"similar key", "[LOGInitSettings]\r\nEnabled=yes\r\n", kMissing},
    };
    TempFolder folder;
    int index = 0;
    // At a short path, and at one longer than Windows's profile functions
    // take, where the file is read another way.
    for (size_t pathLength : {size_t{0}, size_t{300}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (pathLength > 0 ? " (long path)" : ""));
            // A file per case: some platforms cache what they have read.
            std::string name = "case" + std::to_string(++index) + ".ini";
            std::string path =
                pathLength > 0 ? PathOfLength(folder.Path(), pathLength, name) : folder.File(name);
            ASSERT_TRUE(WriteFileAnyLength(path, c.content));
            char value[1024];
            uint32_t length = PlatformReadProfileString(kSection, "Enable", kMissing, value,
                                                        sizeof value, path.c_str());
            EXPECT_STREQ(c.expected, value);
            EXPECT_EQ(strlen(c.expected), length);
        }
    }
}

TEST(ProfileReader, CutsToTheBufferAndFallsBackToTheDefault) {
    TempFolder folder;
    std::string path = folder.File("cut.ini");
    WriteWholeFile(path, "[LOGInitSettings]\r\nFile=abcdef\r\n");
    char value[4];
    EXPECT_EQ(3u, PlatformReadProfileString(kSection, "File", kMissing, value, sizeof value,
                                            path.c_str()));
    EXPECT_STREQ("abc", value);

    char whole[1024];
    std::string missing = folder.File("missing.ini");
    EXPECT_EQ(strlen(kMissing), PlatformReadProfileString(kSection, "File", kMissing, whole,
                                                          sizeof whole, missing.c_str()));
    EXPECT_STREQ(kMissing, whole);
}

TEST(ProfileReader, ReadableOnlyForFilesThatOpen) {
    TempFolder folder;
    std::string path = folder.File("there.ini");
    WriteWholeFile(path, "");
    EXPECT_EQ(1, PlatformFileReadable(path.c_str()));
    EXPECT_EQ(0, PlatformFileReadable(folder.File("absent.ini").c_str()));
    EXPECT_EQ(0, PlatformFileReadable(folder.Path().c_str()));
}

// The key list and the cut value at paths of 259 characters (the longest
// Windows's profile functions take) and longer, which are read another way.
TEST(ProfileReader, KeysAndCutValuesAtLongPaths) {
    TempFolder folder;
    for (size_t length : {259u, 260u, 261u, 300u}) {
        SCOPED_TRACE(length);
        std::string path = PathOfLength(folder.Path(), length, ".ini");
        ASSERT_EQ(length, path.size());
        ASSERT_TRUE(WriteFileAnyLength(path, "[Other]\r\nA=1\r\n[LOGInitSettings]\r\nEnable=yes\r\n"
                                             " File = abcdef \r\n;Comment=x\r\n"));
        EXPECT_EQ(1, PlatformFileReadable(path.c_str()));
        char keys[64];
        uint32_t listed = PlatformReadProfileKeys(kSection, keys, sizeof keys, path.c_str());
        EXPECT_EQ(std::string("Enable\0File\0", 12), std::string(keys, listed));
        EXPECT_EQ('\0', keys[listed]);
        char value[4];
        EXPECT_EQ(3u, PlatformReadProfileString(kSection, "File", kMissing, value, sizeof value,
                                                path.c_str()));
        EXPECT_STREQ("abc", value);
    }
}

}  // namespace
