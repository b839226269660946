// Remote settings: values read back by kind, byte-ordered keys, an empty
// "prefs" that empties the store and still posts the update, a configuration
// without one that changes nothing, and the bound on the entry count.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Web/Analytics/ConfigListenerMap.h"
#include "Runtime/Web/Analytics/RemoteSettingsStore.h"

namespace
{
int s_Posted = 0;
int s_Updates = 0;

void CountingPoster(void (*function)(void*), void* userData)
{
    ++s_Posted;
    function(userData);
}

class RemoteSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Posted = 0;
        s_Updates = 0;
        SetRemoteSettingsUpdateCall([] { ++s_Updates; });
        m_Store.SetPoster(&CountingPoster);
        m_Map = ORVEX_NEW(ConfigListenerMap, kMemCloudService);
        m_Store.Register(*m_Map);
    }
    void TearDown() override
    {
        m_Store.Unregister(*m_Map);
        m_Map->Release();
        SetRemoteSettingsUpdateCall(nullptr);
    }
    void Dispatch(const std::string& text) { ASSERT_TRUE(m_Map->Dispatch(text.c_str(), text.size())); }

    RemoteSettingsStore m_Store;
    ConfigListenerMap* m_Map = nullptr;
};

TEST_F(RemoteSettingsTest, ValuesReadBackByKindAndKeysInByteOrder)
{
    Dispatch(R"({"prefs":{"b_int":1,"a_float":1.5,"C_bool":true,"text":"h\u00e9","whole":1.0,"big":5000000000,)"
             R"("skip":null,"b_int":9}})");
    EXPECT_EQ(s_Posted, 1);
    EXPECT_EQ(s_Updates, 1);
    EXPECT_EQ(m_Store.GetInt(CoreString("b_int"), -1), 1); // the earlier entry stays
    EXPECT_EQ(m_Store.GetFloat(CoreString("a_float"), 0.0f), 1.5f);
    EXPECT_TRUE(m_Store.GetBool(CoreString("C_bool"), false));
    EXPECT_STREQ(m_Store.GetString(CoreString("text"), CoreString()).c_str(), "h\xc3\xa9");
    // Another kind answers the default.
    EXPECT_EQ(m_Store.GetInt(CoreString("a_float"), -1), -1);
    EXPECT_EQ(m_Store.GetFloat(CoreString("b_int"), 2.0f), 2.0f);
    EXPECT_EQ(m_Store.GetFloat(CoreString("whole"), 0.0f), 1.0f);
    EXPECT_EQ(m_Store.GetFloat(CoreString("big"), 0.0f), 5000000000.0f);
    EXPECT_STREQ(m_Store.GetString(CoreString("C_bool"), CoreString("d")).c_str(), "d");
    EXPECT_FALSE(m_Store.HasKey(CoreString("skip")));
    EXPECT_TRUE(m_Store.HasKey(CoreString("text")));
    std::string keys;
    for (const CoreString& key : m_Store.GetKeys())
        keys += std::string(key.c_str()) + ",";
    EXPECT_EQ(keys, "C_bool,a_float,b_int,big,text,whole,");
    EXPECT_EQ(m_Store.GetCount(), 6u);
}

TEST_F(RemoteSettingsTest, AnEmptyPrefsEmptiesAndCallsBackWhileNoPrefsChangesNothing)
{
    Dispatch(R"({"prefs":{"a":1}})");
    Dispatch(R"({"connect":{},"analytics":{}})");
    Dispatch(R"({"prefs":[1]})");
    EXPECT_EQ(s_Updates, 1);
    EXPECT_EQ(m_Store.GetCount(), 1u);
    Dispatch(R"({"prefs":{}})");
    EXPECT_EQ(s_Updates, 2);
    EXPECT_EQ(m_Store.GetCount(), 0u);
}

// The update waits for the main thread's drain of the background worker
// queue (loop order 15), and the store already holds the new values then.
TEST_F(RemoteSettingsTest, TheUpdateRunsFromTheMainThreadQueueAfterTheStoreChanged)
{
    if (!IsJobSystemCreated())
        InitializeJobSystem();
    ASSERT_NE(GetBackgroundWorkerQueue(), nullptr);
    m_Store.SetPoster(nullptr);
    static RemoteSettingsStore* s_Store = nullptr;
    static int s_SeenCount = -1;
    s_Store = &m_Store;
    SetRemoteSettingsUpdateCall([] { s_SeenCount = int(s_Store->GetCount()); });
    Dispatch(R"({"prefs":{"a":1,"b":2}})");
    EXPECT_EQ(s_SeenCount, -1);
    EXPECT_EQ(m_Store.GetCount(), 2u);
    GetBackgroundWorkerQueue()->ExecuteAll();
    EXPECT_EQ(s_SeenCount, 2);
}

TEST_F(RemoteSettingsTest, TheEntryCountIsBounded)
{
    std::string text = R"({"prefs":{)";
    for (uint32_t i = 0; i < kRemoteSettingsMaxEntries + 10; ++i)
        text += (i != 0 ? ",\"" : "\"") + std::to_string(i) + "\":" + std::to_string(i);
    text += "}}";
    Dispatch(text);
    EXPECT_EQ(m_Store.GetCount(), kRemoteSettingsMaxEntries);
}
} // namespace
