// Time stamps taken by many threads at once, across changes of the second:
// each one is the local time of a moment between the clock readings taken
// just before and just after it.
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "logfile/log_format.h"

namespace {

std::string StampOfSecond(time_t second) {
    struct tm parts = {};
    localtime_r(&second, &parts);
    char text[32];
    strftime(text, sizeof text, "%y-%m-%d %H:%M:%S", &parts);
    return text;
}

TEST(LocalTime, StampsOfManyThreadsAcrossSeconds) {
    const int kThreads = 8;
    std::atomic<long> outside{0}, stamps{0};
    const time_t end = time(nullptr) + 2;  // at least one whole second changes
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            char stamp[64];
            for (;;) {
                struct timespec before = {}, after = {};
                clock_gettime(CLOCK_REALTIME, &before);
                FormatTimeStamp(stamp);
                clock_gettime(CLOCK_REALTIME, &after);
                if (before.tv_sec > end) return;
                ++stamps;
                std::string second(stamp, 17);
                if (second != StampOfSecond(before.tv_sec) &&
                    second != StampOfSecond(after.tv_sec)) {
                    if (outside++ == 0) ADD_FAILURE() << "stamp " << stamp;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, outside.load()) << "of " << stamps.load() << " stamps";
    EXPECT_GT(stamps.load(), 1000);
}

}  // namespace
