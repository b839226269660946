// The connect settings object: its stored layout byte for byte (native and
// byte-swapped), an older layout through the converting reader, Reset's
// reach, and the cloud user id.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Runtime/Web/Analytics/AnalyticsSession.h"
#include "Runtime/Web/Analytics/OrvexConnectSettings.h"
#include "FakeServicesPlatform.h"
#include "Support/EngineFixture.h"

namespace
{
// The stored form written by hand: integers (string lengths too) in either
// byte order, strings padded to 4 bytes.
struct SettingsBytes
{
    explicit SettingsBytes(bool bigEndian) : big(bigEndian) {}
    bool big;
    std::vector<uint8_t> bytes;
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(big ? v >> (24 - 8 * i) : v >> (8 * i)));
    }
    void Flags(std::initializer_list<bool> flags)
    {
        for (bool f : flags)
            bytes.push_back(f ? 1 : 0);
        Align();
    }
    void Text(const char* text)
    {
        U32(uint32_t(std::strlen(text)));
        bytes.insert(bytes.end(), text, text + std::strlen(text));
        Align();
    }
    void Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
};

std::vector<uint8_t> Expected(bool bigEndian)
{
    SettingsBytes b(bigEndian);
    b.Flags({true, true});
    b.Text("http://127.0.0.1:9/events");
    b.Text("http://127.0.0.1:9/config");
    b.U32(2);
    b.Text("http://crash");
    b.Flags({true});
    b.Flags({true, false});
    b.Flags({true, false, true});
    b.Text("e");
    b.Text("cfg");
    b.Flags({true, false, true});
    b.U32(0x01020304u);
    b.Text("ios-7");
    b.Text("");
    b.Flags({true});
    return b.bytes;
}

void Fill(OrvexConnectSettings& s)
{
    s.m_Enabled = true;
    s.m_TestMode = true;
    s.m_TestEventUrl.assign("http://127.0.0.1:9/events");
    s.m_TestConfigUrl.assign("http://127.0.0.1:9/config");
    s.m_TestInitMode = 2;
    s.GetCrashReportingSettings().m_Enabled = true;
    s.GetCrashReportingSettings().m_EventUrl.assign("http://crash");
    s.GetPurchasingSettings().m_Enabled = true;
    OrvexAnalyticsSettings& analytics = s.GetAnalyticsSettings();
    analytics.m_Enabled = true;
    analytics.m_InitializeOnStartup = false;
    analytics.m_TestMode = true;
    analytics.m_TestEventUrl.assign("e");
    analytics.m_TestConfigUrl.assign("cfg");
    OrvexAdsSettings& ads = s.GetAdsSettings();
    ads.m_Enabled = true;
    ads.m_InitializeOnStartup = false;
    ads.m_TestMode = true;
    ads.m_EnabledPlatforms = 0x01020304u;
    ads.m_IosGameId.assign("ios-7");
    s.GetPerformanceReportingSettings().m_Enabled = true;
}

void ExpectFilled(OrvexConnectSettings& s)
{
    EXPECT_TRUE(s.m_Enabled);
    EXPECT_TRUE(s.m_TestMode);
    EXPECT_STREQ(s.m_TestConfigUrl.c_str(), "http://127.0.0.1:9/config");
    EXPECT_EQ(s.m_TestInitMode, 2);
    EXPECT_STREQ(s.GetCrashReportingSettings().m_EventUrl.c_str(), "http://crash");
    EXPECT_FALSE(s.GetAnalyticsSettings().m_InitializeOnStartup);
    EXPECT_STREQ(s.GetAnalyticsSettings().m_TestConfigUrl.c_str(), "cfg");
    EXPECT_EQ(s.GetAdsSettings().m_EnabledPlatforms, 0x01020304u);
    EXPECT_STREQ(s.GetAdsSettings().m_IosGameId.c_str(), "ios-7");
    EXPECT_TRUE(s.GetPerformanceReportingSettings().m_Enabled);
}

// An older layout: the same fields without the performance sub-record.

struct OldCrash
{
    static const char* GetTypeString() { return "CrashReportingSettings"; }
    CoreString url{"http://old"};
    bool enabled = true;
    template<class T>
    void Transfer(T& t)
    {
        t.Transfer(url, "m_EventUrl");
        t.Transfer(enabled, "m_Enabled");
        t.Align();
    }
};

struct OldSettings
{
    bool enabled = true;
    bool testMode = true;
    CoreString eventUrl{"http://127.0.0.1:1/e"};
    CoreString configUrl;
    int32_t initMode = 1;
    OldCrash crash;
    template<class T>
    void Transfer(T& t)
    {
        t.Transfer(enabled, "m_Enabled");
        t.Transfer(testMode, "m_TestMode");
        t.Align();
        t.Transfer(eventUrl, "m_TestEventUrl");
        t.Transfer(configUrl, "m_TestConfigUrl");
        t.Transfer(initMode, "m_TestInitMode");
        t.Align();
        t.Transfer(crash, "CrashReportingSettings");
    }
};

class ConnectSettingsTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        m_Made.DestroyAll();
        DestroyAnalyticsSession();
        EngineFixture::TearDown();
    }
    settingstest::ProducedObjects<OrvexConnectSettings> m_Made;
    analyticstest::FakeServicesPlatform m_Platform;
};

TEST_F(ConnectSettingsTest, TheStoredLayoutRoundTripsNativeAndByteSwapped)
{
    OrvexConnectSettings* settings = m_Made.Make();
    EXPECT_NE(GetAnalyticsSessionIfExists(), nullptr) << "made with the settings";
    EXPECT_EQ(settings->GetSubRecords().size(), 5u);
    EXPECT_EQ(settings->GetSubRecords()[4]->GetOwner(), settings);
    Fill(*settings);
    dynamic_array<uint8_t> written = settingstest::WriteObject(*settings);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), Expected(false));

    OrvexConnectSettings* copy = m_Made.Make();
    EXPECT_EQ(settingstest::ReadObject(written, *copy), written.size());
    ExpectFilled(*copy);

    std::vector<uint8_t> swapped = Expected(true);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    for (uint8_t byte : swapped)
        stored.push_back(byte);
    MemoryCacheReader source(stored);
    BinaryStreamReaderSwapped reader(0);
    reader.GetCachedReader().InitRead(source, 0, stored.size());
    OrvexConnectSettings* fromSwapped = m_Made.Make();
    fromSwapped->TransferReadSwapped(reader);
    EXPECT_EQ(size_t(reader.GetCachedReader().End()), stored.size());
    ExpectFilled(*fromSwapped);
}

TEST_F(ConnectSettingsTest, AnOlderLayoutWithoutPerformanceReportingKeepsThatRecordsDefaults)
{
    OldSettings old;
    StoredObject stored(old, "OrvexConnectSettings");
    OrvexConnectSettings* settings = m_Made.Make();
    settings->GetPerformanceReportingSettings().m_Enabled = false;
    settings->GetAdsSettings().m_EnabledPlatforms = 7;
    stored.Read([&](TypeTreeMatchingReader& reader) { settings->TransferMatchingRead(reader); });
    EXPECT_TRUE(settings->m_Enabled);
    EXPECT_STREQ(settings->m_TestEventUrl.c_str(), "http://127.0.0.1:1/e");
    EXPECT_EQ(settings->m_TestInitMode, 1);
    EXPECT_STREQ(settings->GetCrashReportingSettings().m_EventUrl.c_str(), "http://old");
    EXPECT_FALSE(settings->GetPerformanceReportingSettings().m_Enabled);
    EXPECT_EQ(settings->GetAdsSettings().m_EnabledPlatforms, 7u);
}

TEST_F(ConnectSettingsTest, ResetLeavesTheObjectsOwnTestModeAndUrls)
{
    OrvexConnectSettings* settings = m_Made.Make();
    Fill(*settings);
    settings->Reset();
    EXPECT_FALSE(settings->m_Enabled);
    EXPECT_EQ(settings->m_TestInitMode, 0);
    EXPECT_TRUE(settings->m_TestMode);
    EXPECT_STREQ(settings->m_TestEventUrl.c_str(), "http://127.0.0.1:9/events");
    EXPECT_STREQ(settings->m_TestConfigUrl.c_str(), "http://127.0.0.1:9/config");
    EXPECT_FALSE(settings->GetCrashReportingSettings().m_Enabled);
    EXPECT_STREQ(settings->GetCrashReportingSettings().m_EventUrl.c_str(), "http://crash");
    EXPECT_TRUE(settings->GetAnalyticsSettings().m_InitializeOnStartup);
    EXPECT_FALSE(settings->GetAnalyticsSettings().m_TestMode);
    EXPECT_STREQ(settings->GetAnalyticsSettings().m_TestEventUrl.c_str(), "e");
    EXPECT_EQ(settings->GetAdsSettings().m_EnabledPlatforms, 0xFFFFFFFFu);
    EXPECT_TRUE(settings->GetAdsSettings().m_IosGameId.empty());
    EXPECT_FALSE(settings->GetPurchasingSettings().m_Enabled);
    EXPECT_FALSE(settings->GetPerformanceReportingSettings().m_Enabled);
}

TEST_F(ConnectSettingsTest, TheCloudUserIdReplacesZerosAndStaysTheSame)
{
    const struct
    {
        const char* stored;
        bool kept;
    } cases[] = {{"00000000000000000000000000000000", false}, {"", false}, {"0123456789abcdef0123456789abcdef", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        m_Platform.preferences.clear();
        if (c.stored[0] != '\0')
            m_Platform.preferences[kCloudUserIdKey] = c.stored;
        OrvexConnectSettings* settings = m_Made.Make();
        std::string first = settings->GetCloudUserId().c_str();
        int writes = m_Platform.writes;
        EXPECT_EQ(first.size(), 32u);
        if (c.kept)
            EXPECT_EQ(first, c.stored);
        else
        {
            EXPECT_NE(first, "00000000000000000000000000000000");
            EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
            EXPECT_EQ(m_Platform.preferences[kCloudUserIdKey], first);
        }
        EXPECT_EQ(std::string(settings->GetCloudUserId().c_str()), first);
        EXPECT_EQ(m_Platform.writes, writes) << "the second call does not touch the preference";
        m_Made.Destroy(settings);
    }
}
} // namespace
