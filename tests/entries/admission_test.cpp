// Which entries are written at all: name, registration, Enable, the
// operation's switch, its filter.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "entry_module.h"
#include "frame/registry.h"
#include "slotlog.h"
#include "support/debug_capture.h"

namespace {

using Call = std::function<uint32_t(const char* module)>;

struct Operation {
    const char* name;
    Call call;
};

const Operation kOperations[] = {
    {"fnLOGFunction",
     [](const char* m) { return fnLOGFunction(m, 260, kSourceFile, 260, 1, "Open", 260); }},
    {"fnLOGFunctionParam",
     [](const char* m) {
         return fnLOGFunctionParam(m, 260, kSourceFile, 260, 1, "Open", 260, "a=%d", 1);
     }},
    {"fnLOGVariable",
     [](const char* m) {
         return fnLOGVariable(m, 260, kSourceFile, 260, 1, "count", 260, "%d", 7);
     }},
    {"fnLOGComment",
     [](const char* m) { return fnLOGComment(m, 260, kSourceFile, 260, 1, "cache miss", 260); }},
    {"fnLOGErr",
     [](const char* m) {
         return fnLOGErr(m, 260, kSourceFile, 260, 1, "E42", 260, "Disk full", 260);
     }},
    {"fnLOGNumErr",
     [](const char* m) { return fnLOGNumErr(m, 260, kSourceFile, 260, 1, 5, "Disk full", 260); }},
};

TEST(EntryAdmission, UnregisteredNameIsReportedOnce) {
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    std::string name = UniqueModuleName("never");
    for (const Operation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        size_t before = capture.Strings(0).size();
        EXPECT_EQ(LOGERR_NOT_INITIALIZED, operation.call(name.c_str()));
        std::vector<std::string> strings = capture.WaitFor(before + 1);
        ASSERT_EQ(before + 1, capture.Strings(100).size());
        EXPECT_EQ("****LOG ERROR 00001 LOG was not initialized.\n", strings.back());
    }
}

TEST(EntryAdmission, InvalidNameSendsNothing) {
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    EntryModule module("valid");
    std::string slashed = std::string(module.Name()) + "/x";
    std::string tooLong(260, 'n');
    for (const Operation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        EXPECT_EQ(LOGERR_NOT_INITIALIZED, operation.call(slashed.c_str()));
        EXPECT_EQ(LOGERR_NOT_INITIALIZED, operation.call(nullptr));
        EXPECT_EQ(LOGERR_NOT_INITIALIZED, operation.call(tooLong.c_str()));
    }
    EXPECT_TRUE(capture.Strings().empty());
    EXPECT_FALSE(module.LogExists());
}

TEST(EntryAdmission, EnableOffTurnsAllSixAway) {
    EntryModule module("disabled");
    SetEnable(module.Name(), 0);
    for (const Operation& operation : kOperations) {
        EXPECT_EQ(0u, operation.call(module.Name())) << operation.name;
    }
    EXPECT_FALSE(module.LogExists());
    SetEnable(module.Name(), 1);
    for (const Operation& operation : kOperations) operation.call(module.Name());
    EXPECT_EQ(6u, module.Lines().size());
}

// Each row: one setting changed from a fresh module, and which of the six
// operations still write (in the order of kOperations).
struct SettingCase {
    const char* what;
    std::function<void(const char* module)> set;
    std::vector<int> writes;
};

const SettingCase kSettings[] = {
    {"LogParams 0", [](const char* m) { SetLogParams(m, 0); }, {1, 0, 1, 1, 1, 1}},
    {"LogVariables 0", [](const char* m) { SetLogVariables(m, 0); }, {1, 1, 0, 1, 1, 1}},
    {"LogComments 0", [](const char* m) { SetLogComments(m, 0); }, {1, 1, 1, 0, 1, 1}},
    {"FilterFunctions not matched",
     [](const char* m) { SetFilterFunctions(m, "Close*"); }, {0, 1, 1, 1, 1, 1}},
    {"FilterFunctions matched", [](const char* m) { SetFilterFunctions(m, "*pen"); },
     {1, 1, 1, 1, 1, 1}},
    {"FilterVariables not matched", [](const char* m) { SetFilterVariables(m, "*size*"); },
     {1, 1, 0, 1, 1, 1}},
    {"FilterVariables matched", [](const char* m) { SetFilterVariables(m, "c*t"); },
     {1, 1, 1, 1, 1, 1}},
    {"FilterComments not matched", [](const char* m) { SetFilterComments(m, "*hit"); },
     {1, 1, 1, 0, 1, 1}},
    {"FilterComments matched", [](const char* m) { SetFilterComments(m, "*miss"); },
     {1, 1, 1, 1, 1, 1}},
    {"FilterComments is case sensitive", [](const char* m) { SetFilterComments(m, "Cache*"); },
     {1, 1, 1, 0, 1, 1}},
    {"filters that match nothing leave errors alone",
     [](const char* m) {
         SetFilterFunctions(m, "x");
         SetFilterVariables(m, "x");
         SetFilterComments(m, "x");
     },
     {0, 1, 0, 0, 1, 1}},
};

TEST(EntryAdmission, SwitchesAndFilters) {
    for (const SettingCase& c : kSettings) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(kOperations[i].name);
            EntryModule module("switch");
            c.set(module.Name());
            EXPECT_EQ(0u, kOperations[i].call(module.Name()));
            EXPECT_EQ(static_cast<size_t>(c.writes[i]), module.Lines().size());
        }
    }
}

TEST(EntryAdmission, FilterSeesTheWholeFunctionName) {
    // 40 characters are tested though only 32 are written.
    const char* name = "a_function_name_of_forty_characters_xyz";
    EntryModule module("wholename");
    SetFilterFunctions(module.Name(), "*xyz");
    EXPECT_EQ(0u, fnLOGFunction(module.Name(), 260, kSourceFile, 260, 1, name, 260));
    ASSERT_EQ(1u, module.Lines().size());
    EXPECT_EQ(Column(std::string(name).substr(0, 32)), module.Lines()[0].text);
    // ... but only up to the maximum the caller gave.
    EXPECT_EQ(0u, fnLOGFunction(module.Name(), 260, kSourceFile, 260, 1, name, 36));
    EXPECT_EQ(1u, module.Lines().size());
}

TEST(EntryAdmission, TurnedAwayEntryFormatsNothing) {
    // A %s argument that would crash if it were read.
    const char* invalid = reinterpret_cast<const char*>(static_cast<uintptr_t>(1));
    EntryModule module("noformat");
    SetLogVariables(module.Name(), 0);
    SetLogParams(module.Name(), 0);
    EXPECT_EQ(0u, fnLOGVariable(module.Name(), 260, kSourceFile, 260, 1, "v", 260, "%s", invalid));
    EXPECT_EQ(0u, fnLOGFunctionParam(module.Name(), 260, kSourceFile, 260, 1, "f", 260, "%s",
                                     invalid));
    SetLogVariables(module.Name(), 1);
    SetFilterVariables(module.Name(), "other");
    EXPECT_EQ(0u, fnLOGVariable(module.Name(), 260, kSourceFile, 260, 1, "v", 260, "%s", invalid));
    SetEnable(module.Name(), 0);
    SetFilterVariables(module.Name(), "");
    EXPECT_EQ(0u, fnLOGVariable(module.Name(), 260, kSourceFile, 260, 1, "v", 260, "%s", invalid));
    EXPECT_FALSE(module.LogExists());
}

}  // namespace
