#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"

namespace
{
std::vector<std::string> g_Calls;
CallbackArray<int>* g_Current = nullptr;

void First(int v)
{
    g_Calls.push_back("first " + std::to_string(v));
}
void Second(int v)
{
    g_Calls.push_back("second " + std::to_string(v));
}
void WithData(const void* data, int v)
{
    g_Calls.push_back(std::string(static_cast<const char*>(data)) + " " + std::to_string(v));
}
void SelfRemoving(int v)
{
    g_Calls.push_back("self " + std::to_string(v));
    g_Current->Unregister(&SelfRemoving);
}

std::vector<std::string> g_Logged;
bool Capture(LogType, const char* format, va_list args)
{
    char text[256];
    vsnprintf(text, sizeof(text), format, args);
    g_Logged.push_back(text);
    return true;
}

class CallbackArrayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Calls.clear();
        g_Current = &list;
    }
    CallbackArray<int> list;
};

TEST_F(CallbackArrayTest, CallsInRegistrationOrderWithAndWithoutUserData)
{
    static const char kName[] = "data";
    list.Register(&First);
    list.Register(nullptr, &WithData, kName);
    list.Register(&Second);
    list.Invoke(7);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"first 7", "data 7", "second 7"}));
}

TEST_F(CallbackArrayTest, DuplicateIsCalledTwiceAndUnregisterRemovesOnlyTheFirst)
{
    list.Register(&First);
    list.Register(&Second);
    list.Register(&First);
    list.Unregister(&First);
    EXPECT_EQ(list.GetCount(), 2u);
    list.Invoke(1);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"second 1", "first 1"}));
    list.Unregister(&WithData, nullptr); // not there: nothing happens
    EXPECT_EQ(list.GetCount(), 2u);
}

TEST_F(CallbackArrayTest, UserDataTakesPartInTheMatch)
{
    static const char kA[] = "a";
    static const char kB[] = "b";
    list.Register(nullptr, &WithData, kA);
    list.Register(nullptr, &WithData, kB);
    list.Unregister(&WithData, kB);
    EXPECT_TRUE(list.IsRegistered(&WithData, kA));
    EXPECT_FALSE(list.IsRegistered(&WithData, kB));
}

TEST_F(CallbackArrayTest, SelfUnregistrationSkipsTheEntryThatMovesIntoItsPlace)
{
    list.Register(&SelfRemoving);
    list.Register(&First);
    list.Register(&Second);
    list.Invoke(2);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"self 2", "second 2"}));
}

TEST_F(CallbackArrayTest, SixtyFifthRegistrationLogsAndLeavesTheListUnchanged)
{
    for (int i = 0; i < kMaxCallback; ++i)
        list.Register(&First);
    g_Logged.clear();
    AddLogListener(&Capture);
    list.Register(&Second);
    CleanupLogListeners();
    EXPECT_EQ(list.GetCount(), static_cast<uint32_t>(kMaxCallback));
    ASSERT_EQ(g_Logged.size(), 1u);
    EXPECT_EQ(g_Logged[0], "Callback registration failed. Increase kMaxCallback.\n\n");
    list.Invoke(0);
    for (const std::string& call : g_Calls)
        EXPECT_EQ(call, "first 0");
}

TEST(GlobalCallbacksTest, ListsStartEmptyInStorageOrder)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    EXPECT_EQ(&callbacks, &GetGlobalCallbacks());
    const char* base = reinterpret_cast<const char*>(&callbacks);
    EXPECT_EQ(reinterpret_cast<const char*>(&callbacks.logMessageReceived) - base,
              static_cast<ptrdiff_t>(49 * sizeof(CallbackArray<>)));
    EXPECT_EQ(reinterpret_cast<const char*>(&callbacks.graphicsDeviceEvent) - base,
              static_cast<ptrdiff_t>(54 * sizeof(CallbackArray<>)));
    EXPECT_EQ(callbacks.sceneLoaded.GetCount(), 0u);
}
} // namespace
