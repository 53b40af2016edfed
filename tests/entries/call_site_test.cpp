// Call sites of the caller macros that remember their turned-away answers:
// the answers are those of the entry operations, and a site that remembered
// one asks again once any module's settings change, in every thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "call_sites.h"
#include "entry_module.h"
#include "slotlog.h"
#include "support/debug_capture.h"

namespace {

struct Unit {
    const char* language;
    const char* lateModule;
    void (*late)(uint32_t*);
    const char* quietModule;
    void (*quiet)(uint32_t*);
};

const Unit kUnits[] = {
    {"C", "site_late_c", site_late_c, "site_quiet_c", site_quiet_c},
    {"C++", "site_late_cpp", site_late_cpp, "site_quiet_cpp", site_quiet_cpp},
    // MODULE_SHORTNAME a const char array: remembered as a literal is.
    {"C, array", "site_array_c", site_array_c, "site_array_quiet_c", site_array_quiet_c},
    {"C++, array", "site_array_cpp", site_array_cpp, "site_array_quiet_cpp", site_array_quiet_cpp},
};

// The entry lines the call sites write, in their order.
const char* const kSiteLines[SITE_MACROS] = {
    nullptr,  // the function's own name
    "Explicit",
    nullptr,  // the parameters under the function's name
    "                                           n 7",
    "        site comment",
    "****ERROR   E42 disk full",
    "****ERROR   -42 open failed",
};

std::vector<uint32_t> CallOnThread(void (*calls)(uint32_t*)) {
    std::vector<uint32_t> results(SITE_MACROS, 0xdeadu);
    std::thread([&] { calls(results.data()); }).join();
    return results;
}

uint32_t Init(const char* module, const std::string& ini) {
    return fnLOGInit(module, SLOTLOG_NAME_MAXIMUM, __FILE__, sizeof __FILE__, __LINE__,
                     ini.c_str(), SLOTLOG_NO_LIMIT);
}

// The text columns of the log's entries, after the settings report.
std::vector<std::string> EntryTexts(const std::string& log) {
    std::vector<std::string> texts;
    for (const LogLine& line : ReadLogLines(log)) {
        std::string text = line.text.substr(0, line.text.find_last_not_of(' ') + 1);
        for (int i = 0; i < SITE_MACROS; ++i) {
            if (kSiteLines[i] != nullptr && text == kSiteLines[i]) texts.push_back(text);
        }
    }
    return texts;
}

TEST(CallSites, ModuleStartedLaterIsLoggedFromItsNextCallOnAnyThread) {
    DebugCapture capture;
    ASSERT_TRUE(capture.Active());
    for (const Unit& unit : kUnits) {
        SCOPED_TRACE(unit.language);
        // Unregistered: every site refuses, and reports once; the second
        // round meets the remembered answers.
        size_t before = capture.Strings(0).size();
        for (int round = 0; round < 2; ++round) {
            std::vector<uint32_t> results = CallOnThread(unit.late);
            for (int i = 0; i < SITE_MACROS; ++i) EXPECT_EQ(LOGERR_NOT_INITIALIZED, results[i]);
        }
        std::vector<std::string> strings = capture.WaitFor(before + SITE_MACROS);
        ASSERT_EQ(before + SITE_MACROS, capture.Strings(200).size());
        EXPECT_EQ("****LOG ERROR 00001 LOG was not initialized.\n", strings.back());

        TempFolder folder;
        std::string ini = folder.File("late.ini");
        std::string log = folder.File("late.log");
        WriteIni(ini, log, "UseOutputDebug=no\n");
        ASSERT_EQ(0u, Init(unit.lateModule, ini));
        size_t started = capture.Strings(100).size();  // the start of the session, mirrored
        // Other threads than the one that remembered the refusals, and than
        // the one that started the module.
        for (int round = 0; round < 2; ++round) {
            std::vector<uint32_t> results = CallOnThread(unit.late);
            for (int i = 0; i < SITE_MACROS; ++i) EXPECT_EQ(0u, results[i]) << "site " << i;
        }
        std::vector<std::string> texts = EntryTexts(log);
        EXPECT_EQ(2u * 5u, texts.size());
        EXPECT_EQ(started, capture.Strings(100).size());
    }
}

TEST(CallSites, TurnedAwayAnswersStayTheOperationsAnswers) {
    for (const Unit& unit : kUnits) {
        SCOPED_TRACE(unit.language);
        TempFolder folder;
        std::string ini = folder.File("quiet.ini");
        std::string log = folder.File("quiet.log");
        // Every switch off and a function filter that matches no function:
        // only the errors are written.
        WriteIni(ini, log,
                 "LogParams=no\nLogComments=no\nLogVariables=no\nFilterFunctions=never*\n");
        ASSERT_EQ(0u, Init(unit.quietModule, ini));
        g_siteArguments = 0;
        for (int round = 0; round < 3; ++round) {
            std::vector<uint32_t> results = CallOnThread(unit.quiet);
            for (int i = 0; i < SITE_MACROS; ++i) EXPECT_EQ(0u, results[i]) << "site " << i;
        }
        std::vector<std::string> texts = EntryTexts(log);
        ASSERT_EQ(6u, texts.size());
        for (size_t i = 0; i < texts.size(); i += 2) {
            EXPECT_EQ(kSiteLines[5], texts[i]);
            EXPECT_EQ(kSiteLines[6], texts[i + 1]);
        }
        // A turned-away entry leaves its arguments alone: only the two
        // arguments of each of the two errors were evaluated, in each round.
        EXPECT_EQ(3 * 4, g_siteArguments);
    }
}

TEST(CallSites, ThreadsCallingWhileTheModuleStartsLogAfterIt) {
    const int kThreads = 4;
    TempFolder folder;
    std::string ini = folder.File("race.ini");
    std::string log = folder.File("race.log");
    WriteIni(ini, log, "UseOutputDebug=no\n");
    std::atomic<bool> started{false};
    std::atomic<int> waiting{0};
    std::vector<uint32_t> after(kThreads, 0xdeadu);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            bool counted = false;
            while (!started.load()) {
                site_race_comment();
                if (!counted) {
                    counted = true;
                    waiting.fetch_add(1);
                }
            }
            after[static_cast<size_t>(t)] = site_race_comment();
        });
    }
    while (waiting.load() < kThreads) std::this_thread::yield();
    ASSERT_EQ(0u, Init("site_race", ini));
    started.store(true);
    for (std::thread& thread : threads) thread.join();
    for (uint32_t result : after) EXPECT_EQ(0u, result);
    size_t comments = 0;
    for (const LogLine& line : ReadLogLines(log)) {
        if (line.text == Column("        race comment")) ++comments;
    }
    EXPECT_GE(comments, static_cast<size_t>(kThreads));
}

}  // namespace
