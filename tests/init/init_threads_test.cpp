// Starts on many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "init_test_support.h"
#include "slotlog.h"
#include "support/test_environment.h"

namespace {

// Runs `body(thread)` on `count` threads released together.
template <typename Body>
void RunTogether(int count, Body body) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < count) std::this_thread::yield();
            body(t);
        });
    }
    for (std::thread& thread : threads) thread.join();
}

TEST(InitThreads, DifferentModulesStartTogether) {
    const int kThreads = 8;
    const int kModulesEach = 4;
    TempFolder folder;
    std::vector<std::string> names;
    for (int i = 0; i < kThreads * kModulesEach; ++i) {
        names.push_back(UniqueModuleName("together"));
        WriteWholeFile(folder.File(names.back() + ".ini"),
                       IniText({"Enable=yes", "File=" + folder.File(names.back() + ".log")}));
    }
    std::vector<uint32_t> results(names.size(), 99);
    RunTogether(kThreads, [&](int t) {
        for (int m = 0; m < kModulesEach; ++m) {
            size_t i = static_cast<size_t>(t * kModulesEach + m);
            results[i] = StartModule(names[i], folder.File(names[i] + ".ini"));
        }
    });
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(0u, results[i]);
        EXPECT_EQ(1, fnLOGEnabled(names[i].c_str()));
        EXPECT_EQ(DefaultReport(), ReportOf(folder.File(names[i] + ".log")));
    }
}

// Of several starts of one name at the same moment exactly one goes ahead.
TEST(InitThreads, OneNameStartsOnce) {
    const int kThreads = 8;
    TempFolder folder;
    std::string name = UniqueModuleName("once");
    std::string ini = folder.File("once.ini");
    std::string log = folder.File("once.log");
    WriteWholeFile(ini, IniText({"Enable=yes", "File=" + log}));
    std::vector<uint32_t> results(kThreads, 99);
    RunTogether(kThreads, [&](int t) { results[t] = StartModule(name, ini); });
    int started = 0;
    for (uint32_t result : results) {
        if (result == 0) {
            ++started;
        } else {
            EXPECT_EQ(LOGERR_REINIT, result);
        }
    }
    EXPECT_EQ(1, started);
    EXPECT_EQ(DefaultReport(), ReportOf(log));
}

}  // namespace
