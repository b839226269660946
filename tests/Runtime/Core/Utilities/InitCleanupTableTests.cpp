#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Utilities/InitCleanupTable.h"

namespace
{
std::vector<std::string> g_Calls;

struct Tag
{
    const char* name;
};

void RecordInit(void* data)
{
    g_Calls.push_back(std::string("init ") + static_cast<Tag*>(data)->name);
}

void RecordCleanup(void* data)
{
    g_Calls.push_back(std::string("cleanup ") + static_cast<Tag*>(data)->name);
}

Tag g_Late{"late"};
void RegisterLateEntry(void* data)
{
    RecordInit(data);
    RegisterInitCleanupEntry(g_Late.name, RecordInit, nullptr, -5, &g_Late);
}

// Only the entries these tests added, in the order the calls happened.
std::vector<std::string> OwnCalls()
{
    std::vector<std::string> own;
    for (const std::string& call : g_Calls)
        if (call.find(" t") != std::string::npos || call.find("late") != std::string::npos)
            own.push_back(call);
    return own;
}
} // namespace

// The table is process-wide, so one test walks the whole life cycle.
TEST(InitCleanupTable, RunsInitSortedThenCleanupInReverseAndLateEntriesInTheSamePass)
{
    static Tag a{"t1"}, b{"t-1a"}, c{"t0"}, d{"t-1b"}, e{"tnull"};
    RegisterInitCleanupEntry(a.name, RecordInit, RecordCleanup, 1, &a);
    RegisterInitCleanupEntry(b.name, RecordInit, RecordCleanup, -1, &b);
    RegisterInitCleanupEntry(c.name, RecordInit, RecordCleanup, 0, &c);
    RegisterInitCleanupEntry(d.name, RecordInit, RecordCleanup, -1, &d);
    RegisterInitCleanupEntry(e.name, nullptr, RecordCleanup, 0, &e);
    static Tag f{"tadder"};
    RegisterInitCleanupEntry(f.name, RegisterLateEntry, nullptr, 2, &f);

    g_Calls.clear();
    RunInitCallbacks();
    std::vector<std::string> calls = OwnCalls();
    ASSERT_EQ(calls.size(), 6u);
    // Equal orders may run in either order.
    EXPECT_TRUE((calls[0] == "init t-1a" && calls[1] == "init t-1b") ||
                (calls[0] == "init t-1b" && calls[1] == "init t-1a"));
    EXPECT_EQ(calls[2], "init t0");
    EXPECT_EQ(calls[3], "init t1");
    EXPECT_EQ(calls[4], "init tadder");
    EXPECT_EQ(calls[5], "init late"); // added during the pass, run in it
    // Every entry keeps the name it was registered under.
    int named = 0;
    for (int32_t i = 0; i < GetInitCleanupEntryCount(); ++i)
    {
        const InitCleanupEntry& entry = GetInitCleanupEntry(i);
        if (entry.userData == &a || entry.userData == &g_Late)
        {
            EXPECT_STREQ(entry.name, static_cast<Tag*>(entry.userData)->name);
            ++named;
        }
    }
    EXPECT_EQ(named, 2);

    g_Calls.clear();
    RunInitCallbacks();
    EXPECT_TRUE(OwnCalls().empty());

    g_Calls.clear();
    RunCleanupCallbacks();
    calls = OwnCalls();
    // The null init still gets its cleanup; order is the reverse of the table.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], "cleanup t1");
    EXPECT_EQ(calls[1], "cleanup tnull");
    EXPECT_EQ(calls[2], "cleanup t0");
}

TEST(InitCleanupTableDeathTest, The401stRegistrationExitsWithMinusOne)
{
    EXPECT_EXIT(
        {
            for (int i = 0; i <= kMaxInitCleanupEntries; ++i)
                RegisterInitCleanupEntry("filler", nullptr, nullptr, 0, nullptr);
        },
        testing::ExitedWithCode(255), "registration table is full");
}
