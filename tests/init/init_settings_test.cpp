// Each kind of INI key (switch, number, filter, path) through missing,
// empty, valid and invalid values, seen in the report and the record.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/registry.h"
#include "init_test_support.h"
#include "platform/platform.h"
#include "slotlog.h"
#include "support/test_environment.h"

namespace {

typedef std::string (*StoredValue)(const char* moduleName);

template <uint32_t (*Get)(const char*)>
std::string Number(const char* moduleName) {
    return std::to_string(Get(moduleName));
}

template <const char* (*Get)(const char*)>
std::string Text(const char* moduleName) {
    const char* text = Get(moduleName);
    return text != nullptr ? text : "(no string)";
}

struct KeyCase {
    const char* key;
    const char* iniLine;             // null: the key is missing
    std::vector<std::string> lines;  // the key's report lines
    StoredValue stored;
    const char* value;               // what the record holds afterwards
};

std::string Line(const char* key, const char* value) { return SettingLine(key, value); }

TEST(InitSettings, EachKindOfKeyThroughItsValues) {
    const KeyCase cases[] = {
        // switches
        {"LogParams", nullptr, {Line("LogParams", "yes (default)")}, Number<GetLogParams>, "1"},
        {"LogParams", "LogParams=",
         {InvalidSettingLine("LogParams"), Line("LogParams", "yes (default)")},
         Number<GetLogParams>, "1"},
        {"LogParams", "LogParams=no", {Line("LogParams", "no")}, Number<GetLogParams>, "0"},
        {"LogParams", "LogParams=yes", {Line("LogParams", "yes")}, Number<GetLogParams>, "1"},
        {"LogComments", "LogComments=Yes",
         {InvalidSettingLine("LogComments"), Line("LogComments", "yes (default)")},
         Number<GetLogComments>, "1"},
        {"LogVariables", "LogVariables=no", {Line("LogVariables", "no")},
         Number<GetLogVariables>, "0"},
        {"LogWave", "LogWave=yes", {Line("LogWave", "yes")}, Number<GetLogWave>, "1"},
        {"LogWave", "LogWave=1", {InvalidSettingLine("LogWave"), Line("LogWave", "no (default)")},
         Number<GetLogWave>, "0"},
        {"WrapAtMax", "WrapAtMax=on",
         {InvalidSettingLine("WrapAtMax"), Line("WrapAtMax", "yes (default)")},
         Number<GetWrapAtMax>, "1"},
        {"UseOutputDebug", "UseOutputDebug=YES",
         {InvalidSettingLine("UseOutputDebug"), Line("UseOutputDebug", "yes (default)")},
         Number<GetUseOutputDebug>, "1"},
        // numbers
        {"Timeout", nullptr, {Line("Timeout", "2000 (default)")}, Number<GetTimeout>, "2000"},
        {"Timeout", "Timeout=", {Line("Timeout", "2000 (default)")}, Number<GetTimeout>, "2000"},
        {"Timeout", "Timeout=nolimit", {Line("Timeout", "nolimit")}, Number<GetTimeout>, "0"},
        {"Timeout", "Timeout=0", {Line("Timeout", "0")}, Number<GetTimeout>, "0"},
        {"Timeout", "Timeout=0020", {Line("Timeout", "0020")}, Number<GetTimeout>, "20"},
        {"Timeout", "Timeout=4294967295", {Line("Timeout", "4294967295")}, Number<GetTimeout>,
         "4294967295"},
        {"Timeout", "Timeout=4294967296", {Line("Timeout", "4294967296")}, Number<GetTimeout>,
         "4294967295"},
        {"Timeout", "Timeout=99999999999", {Line("Timeout", "99999999999")}, Number<GetTimeout>,
         "4294967295"},
        {"Timeout", "Timeout=abc",
         {InvalidSettingLine("Timeout"), Line("Timeout", "2000 (default)")}, Number<GetTimeout>,
         "2000"},
        {"Timeout", "Timeout=-1",
         {InvalidSettingLine("Timeout"), Line("Timeout", "2000 (default)")}, Number<GetTimeout>,
         "2000"},
        {"Timeout", "Timeout=1.5",
         {InvalidSettingLine("Timeout"), Line("Timeout", "2000 (default)")}, Number<GetTimeout>,
         "2000"},
        {"MaxLines", "MaxLines=500", {Line("MaxLines", "500")}, Number<GetMaxLines>, "500"},
        {"MaxLines", "MaxLines=x",
         {InvalidSettingLine("MaxLines"), Line("MaxLines", "nolimit (default)")},
         Number<GetMaxLines>, "0"},
        // filters
        {"FilterFunctions", nullptr, {Line("FilterFunctions", "no (default)")},
         Text<GetFilterFunctions>, ""},
        {"FilterFunctions", "FilterFunctions=", {Line("FilterFunctions", "no")},
         Text<GetFilterFunctions>, ""},
        {"FilterFunctions", "FilterFunctions=no", {Line("FilterFunctions", "no")},
         Text<GetFilterFunctions>, ""},
        {"FilterFunctions", "FilterFunctions=Open", {Line("FilterFunctions", "\"Open\"")},
         Text<GetFilterFunctions>, "Open"},
        {"FilterVariables", "FilterVariables=yes", {Line("FilterVariables", "\"yes\"")},
         Text<GetFilterVariables>, "yes"},
        {"FilterComments", "FilterComments=*error*", {Line("FilterComments", "\"*error*\"")},
         Text<GetFilterComments>, "*error*"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.iniLine != nullptr ? c.iniLine : std::string(c.key) + " missing");
        TempFolder folder;
        std::string log = folder.File("m.log");
        std::string ini = folder.File("m.ini");
        WriteWholeFile(ini, IniText({"Enable=yes", "File=" + log, c.iniLine ? c.iniLine : ""}));
        std::string name = UniqueModuleName("keys");
        ASSERT_EQ(0u, StartModule(name, ini));

        std::vector<std::string> expected = DefaultReport();
        for (size_t i = 0; i < expected.size(); ++i) {
            if (expected[i].compare(0, 21, SettingLine(c.key, "")) == 0) {
                expected.erase(expected.begin() + i);
                expected.insert(expected.begin() + i, c.lines.begin(), c.lines.end());
                break;
            }
        }
        EXPECT_EQ(expected, ReportOf(log));
        EXPECT_EQ(c.value, c.stored(name.c_str()));
        EXPECT_EQ(1, fnLOGEnabled(name.c_str()));
        EXPECT_STREQ(log.c_str(), fnLOGGetPath(name.c_str()));
    }
}

// A log path given relative, with an INI argument, stays as it is: relative
// to the current folder.
TEST(InitSettings, RelativeLogPathWithIniArgumentIsKept) {
    TempFolder folder;
    std::string ini = folder.File("m.ini");
    std::string relative = std::string(".") + PlatformPathSeparator() + "here.log";
    WriteWholeFile(ini, IniText({"Enable=yes", "File=" + relative}));
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    std::string name = UniqueModuleName("relative");
    uint32_t result = StartModule(name, ini);
    std::filesystem::current_path(before);
    ASSERT_EQ(0u, result);
    EXPECT_STREQ(relative.c_str(), fnLOGGetPath(name.c_str()));
    EXPECT_EQ(DefaultReport(), ReportOf(folder.File("here.log")));
}

// An INI argument without a folder is looked for in the system folder.
TEST(InitSettings, IniNamedWithoutFolderIsInTheSystemFolder) {
    TempFolder folder;
    SystemFolderOverride systemFolder(folder.Path());
    std::string log = folder.File("system.log");
    WriteWholeFile(folder.File("App.ini"), IniText({"Enable=yes", "File=" + log}));
    ASSERT_EQ(0u, StartModule(UniqueModuleName("system"), "App.ini"));
    EXPECT_EQ(DefaultReport(), ReportOf(log));
}

}  // namespace
