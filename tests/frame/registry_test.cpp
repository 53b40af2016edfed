#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "frame/memory.h"
#include "frame/registry.h"
#include "slotlog.h"
#include "support/test_environment.h"

namespace {

TEST(Registry, NewRecordHasRegistrationValues) {
    std::string name = UniqueModuleName("defaults");
    EXPECT_EQ(0u, IsModuleRegistered(name.c_str()));
    ASSERT_EQ(0u, RegisterModule(name.c_str(), 260));
    const char* n = name.c_str();
    EXPECT_EQ(1u, IsModuleRegistered(n));
    EXPECT_EQ(0u, GetEnable(n));
    EXPECT_EQ(1u, GetLogParams(n));
    EXPECT_EQ(1u, GetLogComments(n));
    EXPECT_EQ(1u, GetLogVariables(n));
    EXPECT_EQ(0u, GetLogWave(n));
    EXPECT_EQ(1u, GetWrapAtMax(n));
    EXPECT_EQ(1u, GetUseOutputDebug(n));
    EXPECT_EQ(0u, GetMaxLines(n));
    EXPECT_EQ(0u, GetTimeout(n));
    EXPECT_EQ(nullptr, GetFile(n));
    EXPECT_EQ(nullptr, GetFilterFunctions(n));
    EXPECT_EQ(nullptr, GetFilterComments(n));
    EXPECT_EQ(nullptr, GetFilterVariables(n));
    EXPECT_EQ(0, fnLOGEnabled(n));
    EXPECT_EQ(0, fnLOGWaveEnabled(n));
    EXPECT_EQ(nullptr, fnLOGGetPath(n));
}

TEST(Registry, SettersStoreByName) {
    std::string name = UniqueModuleName("setters");
    const char* n = name.c_str();
    ASSERT_EQ(0u, RegisterModule(n, 260));
    SetEnable(n, 1);
    SetLogWave(n, 1);
    SetMaxLines(n, 4294967295u);
    SetTimeout(n, 250);
    EXPECT_EQ(0u, SetFile(n, "/var/log/app.log"));
    EXPECT_EQ(0u, SetFilterComments(n, "*miss*"));
    EXPECT_EQ(1, fnLOGEnabled(n));
    EXPECT_EQ(1, fnLOGWaveEnabled(n));
    EXPECT_EQ(4294967295u, GetMaxLines(n));
    EXPECT_EQ(250u, GetTimeout(n));
    EXPECT_STREQ("/var/log/app.log", fnLOGGetPath(n));
    EXPECT_STREQ("*miss*", GetFilterComments(n));
    EXPECT_EQ(nullptr, GetFilterFunctions(n));
}

TEST(Registry, NamesAreExactAndWhole) {
    std::string upper = UniqueModuleName("CASE");
    std::string lower = upper;
    for (char& c : lower) c = static_cast<char>(tolower(c));
    ASSERT_EQ(0u, RegisterModule(upper.c_str(), 260));
    EXPECT_EQ(0u, IsModuleRegistered(lower.c_str()));

    std::string longest(259, 'n');
    ASSERT_EQ(0u, RegisterModule(longest.c_str(), 260));
    EXPECT_EQ(1u, IsModuleRegistered(longest.c_str()));
    EXPECT_EQ(0u, IsModuleRegistered(longest.substr(0, 258).c_str()));
}

TEST(Registry, EmptyNameIsAModule) {
    EXPECT_EQ(0u, IsModuleRegistered(""));
    ASSERT_EQ(0u, RegisterModule("", 260));
    EXPECT_EQ(1u, IsModuleRegistered(""));
    ASSERT_EQ(0u, RegisterModule(nullptr, 260));  // null registers the empty name too
}

TEST(Registry, NameIsCutToItsMaximum) {
    std::string name = UniqueModuleName("cutname");
    ASSERT_EQ(0u, RegisterModule(name.c_str(), 3));
    EXPECT_EQ(1u, IsModuleRegistered(name.substr(0, 3).c_str()));
    EXPECT_EQ(0u, IsModuleRegistered(name.c_str()));
}

TEST(Registry, NewerRecordOfOneNameIsFound) {
    std::string name = UniqueModuleName("twice");
    ASSERT_EQ(0u, RegisterModule(name.c_str(), 260));
    SetTimeout(name.c_str(), 1);
    ASSERT_EQ(0u, RegisterModule(name.c_str(), 260));
    EXPECT_EQ(0u, GetTimeout(name.c_str()));
}

TEST(Registry, StringSettersCutCopyAndTreatNullAsEmpty) {
    std::string name = UniqueModuleName("strings");
    const char* n = name.c_str();
    ASSERT_EQ(0u, RegisterModule(n, 260));
    std::string value(300, 'p');
    EXPECT_EQ(0u, SetFile(n, value.c_str()));
    EXPECT_EQ(std::string(260, 'p'), fnLOGGetPath(n));
    value[0] = 'x';  // the registry keeps its own copy
    EXPECT_EQ('p', fnLOGGetPath(n)[0]);
    EXPECT_EQ(0u, SetFile(n, nullptr));
    ASSERT_NE(nullptr, fnLOGGetPath(n));
    EXPECT_STREQ("", fnLOGGetPath(n));
}

TEST(Registry, QueriesOfUnknownAndNullNames) {
    EXPECT_EQ(0, fnLOGEnabled("never-registered"));
    EXPECT_EQ(0, fnLOGWaveEnabled("never-registered"));
    EXPECT_EQ(nullptr, fnLOGGetPath("never-registered"));
    EXPECT_EQ(0, fnLOGEnabled(nullptr));
    EXPECT_EQ(0, fnLOGWaveEnabled(nullptr));
    EXPECT_EQ(nullptr, fnLOGGetPath(nullptr));
    EXPECT_EQ(0u, IsModuleRegistered(nullptr));
}

void* FailingAllocate(size_t) { return nullptr; }

TEST(Registry, OutOfMemory) {
    std::string name = UniqueModuleName("oom");
    const char* n = name.c_str();
    SetAllocateFunction(FailingAllocate);
    EXPECT_EQ(LOGERR_OUT_OF_MEMORY, RegisterModule(n, 260));
    SetAllocateFunction(nullptr);
    EXPECT_EQ(0u, IsModuleRegistered(n));

    ASSERT_EQ(0u, RegisterModule(n, 260));
    SetAllocateFunction(FailingAllocate);
    EXPECT_EQ(LOGERR_OUT_OF_MEMORY, SetFile(n, "a.log"));
    EXPECT_EQ(LOGERR_OUT_OF_MEMORY, SetFilterFunctions(n, "x*"));
    SetAllocateFunction(nullptr);
    EXPECT_EQ(nullptr, fnLOGGetPath(n));
    EXPECT_EQ(nullptr, GetFilterFunctions(n));
}

TEST(Registry, ConcurrentRegistrationsAndLookups) {
    const int kThreads = 8;
    const int kPerThread = 50;
    std::string stem = UniqueModuleName("threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &stem] {
            for (int i = 0; i < kPerThread; ++i) {
                std::string name = stem + "-" + std::to_string(t) + "-" + std::to_string(i);
                ASSERT_EQ(0u, RegisterModule(name.c_str(), 260));
                ASSERT_EQ(0u, SetFile(name.c_str(), name.c_str()));
                ASSERT_EQ(1u, IsModuleRegistered(name.c_str()));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            std::string name = stem + "-" + std::to_string(t) + "-" + std::to_string(i);
            ASSERT_STREQ(name.c_str(), fnLOGGetPath(name.c_str()));
        }
    }
}

}  // namespace
