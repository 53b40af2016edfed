#include <gtest/gtest.h>

#include <atomic>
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


// The hash masks under which the index is tried: the real hash, few distinct
// hashes, and every name colliding with every other.
struct HashCase {
    const char* label;
    uint32_t mask;
};
const HashCase kHashCases[] = {{"full hash", 0xffffffffu}, {"3 bits", 0x7u}, {"all colliding", 0u}};

// Sets a hash mask for one scope and puts the full hash back.
class HashMask {
public:
    explicit HashMask(uint32_t mask) { EXPECT_EQ(0u, SetNameHashMask(mask)); }
    ~HashMask() { EXPECT_EQ(0u, SetNameHashMask(0xffffffffu)); }
};

std::string NameOf(const std::string& stem, int thread, int i) {
    return stem + "-" + std::to_string(thread) + "-" + std::to_string(i);
}

// Writers register names one after the other, each published to the readers
// once its registration and path are complete; readers meanwhile look up
// names already complete (always found, whole), the name being registered
// at that moment (found or not, but never another module's record) and
// names never registered (never found).
TEST(Registry, LookupsDuringRegistrationOnManyThreads) {
    for (const HashCase& hashCase : kHashCases) {
        SCOPED_TRACE(hashCase.label);
        HashMask mask(hashCase.mask);
        const int kWriters = 4;
        const int kReaders = 6;
        const int kPerWriter = hashCase.mask == 0 ? 150 : 400;
        std::string stem = UniqueModuleName("race");
        std::atomic<int> done[kWriters];
        for (std::atomic<int>& count : done) count.store(0);
        std::atomic<int> writersLeft{kWriters};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < kWriters; ++w) {
            threads.emplace_back([&, w] {
                for (int i = 0; i < kPerWriter; ++i) {
                    std::string name = NameOf(stem, w, i);
                    if (RegisterModuleOnce(name.c_str(), 260) != 0 ||
                        SetFile(name.c_str(), name.c_str()) != 0) {
                        ++wrong;
                    }
                    done[w].store(i + 1, std::memory_order_release);
                }
                --writersLeft;
            });
        }
        for (int r = 0; r < kReaders; ++r) {
            threads.emplace_back([&, r] {
                unsigned step = static_cast<unsigned>(r) * 7919u + 1;
                while (writersLeft.load() > 0) {
                    step = step * 1103515245u + 12345u;
                    int w = static_cast<int>(step % kWriters);
                    int complete = done[w].load(std::memory_order_acquire);
                    if (complete > 0) {
                        std::string name = NameOf(stem, w, static_cast<int>(step >> 8) % complete);
                        const char* path = fnLOGGetPath(name.c_str());
                        if (path == nullptr || name != path) ++wrong;
                    }
                    if (complete < kPerWriter) {
                        std::string name = NameOf(stem, w, complete);
                        ModuleSettings* record = FindModule(name.c_str());
                        const char* path = record != nullptr ? ReadSetting(record->File) : nullptr;
                        if (record != nullptr && name != record->name) ++wrong;
                        if (path != nullptr && name != path) ++wrong;
                    }
                    std::string never = NameOf(stem, w, kPerWriter + complete);
                    if (IsModuleRegistered(never.c_str()) != 0) ++wrong;
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(0, wrong.load());
        for (int w = 0; w < kWriters; ++w) {
            for (int i = 0; i < kPerWriter; ++i) {
                std::string name = NameOf(stem, w, i);
                ASSERT_STREQ(name.c_str(), fnLOGGetPath(name.c_str()));
            }
        }
    }
}

// Threads race to register the same names: each name is registered exactly
// once, the others get LOGERR_REINIT.
TEST(Registry, OneRegistrationOfANameWinsOnManyThreads) {
    for (const HashCase& hashCase : kHashCases) {
        SCOPED_TRACE(hashCase.label);
        HashMask mask(hashCase.mask);
        const int kThreads = 8;
        const int kNames = 100;
        std::string stem = UniqueModuleName("once");
        std::atomic<int> wins[kNames];
        for (std::atomic<int>& count : wins) count.store(0);
        std::atomic<int> other{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kNames; ++i) {
                    uint32_t result = RegisterModuleOnce(NameOf(stem, 0, i).c_str(), 260);
                    if (result == 0) {
                        ++wins[i];
                    } else if (result != LOGERR_REINIT) {
                        ++other;
                    }
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(0, other.load());
        for (int i = 0; i < kNames; ++i) EXPECT_EQ(1, wins[i].load()) << i;
    }
}

// What a lookup answers does not depend on how the names hash, nor on how
// often the index has grown since a record was added.
TEST(Registry, AnswersDoNotDependOnHashes) {
    for (const HashCase& hashCase : kHashCases) {
        SCOPED_TRACE(hashCase.label);
        HashMask mask(hashCase.mask);
        std::string name = UniqueModuleName("Answer");
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(tolower(c));
        std::string longest = name + std::string(259 - name.size(), 'x');
        ASSERT_EQ(0u, RegisterModule(name.c_str(), 260));
        SetTimeout(name.c_str(), 1);
        ASSERT_EQ(0u, RegisterModule(name.c_str(), 260));  // the newer record of the name
        SetTimeout(name.c_str(), 2);
        ASSERT_EQ(0u, RegisterModule(longest.c_str(), 260));
        for (int i = 0; i < 300; ++i) {  // the index grows past them
            ASSERT_EQ(0u, RegisterModule((name + "-" + std::to_string(i)).c_str(), 260));
        }
        EXPECT_EQ(2u, GetTimeout(name.c_str()));
        EXPECT_EQ(0u, IsModuleRegistered(lower.c_str()));
        EXPECT_EQ(0u, IsModuleRegistered(longest.substr(0, 258).c_str()));
        EXPECT_EQ(0u, IsModuleRegistered((name + "-300").c_str()));
        EXPECT_EQ(1u, IsModuleRegistered(longest.c_str()));
        EXPECT_EQ(0u, IsModuleRegistered((longest + "x").c_str()));
        EXPECT_EQ(1u, IsModuleRegistered((name + "-299").c_str()));
    }
}

}  // namespace
