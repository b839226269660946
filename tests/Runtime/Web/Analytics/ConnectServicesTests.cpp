// The ads settings' operations, the legacy cloud user id (its marker and
// the two folder forms), and the crash report manager following the player
// session: an uploader only with a safe cloud project id, crash reporting
// enabled and an event URL.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/Web/Analytics/OrvexConnectSettings.h"
#include "Runtime/Web/Services/AdsSettings.h"
#include "Runtime/Web/Services/CrashReporting.h"
#include "FakeServicesPlatform.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/Scratch.h"
#include "Support/TestManager.h"

namespace
{
TEST(AdsSettingsCalls, PlatformBitsAndGameIds)
{
    OrvexAdsSettings ads;
    ads.m_EnabledPlatforms = 1u << 8;
    EXPECT_TRUE(IsAdsPlatformEnabled(ads, 8));
    EXPECT_TRUE(IsAdsPlatformEnabled(ads, 40)); // bit 40 mod 32
    EXPECT_FALSE(IsAdsPlatformEnabled(ads, 9));
    SetAdsPlatformEnabled(ads, 33, true);
    SetAdsPlatformEnabled(ads, 8, false);
    EXPECT_EQ(ads.m_EnabledPlatforms, 1u << 1);

    SetAdsGameId(ads, kAdsPlatformIos, CoreString("ios-1"));
    SetAdsGameId(ads, kAdsPlatformAndroid, CoreString("android-2"));
    EXPECT_STREQ(GetAdsGameId(ads, 8).c_str(), "ios-1");
    EXPECT_STREQ(GetAdsGameId(ads, 11).c_str(), "android-2");
    LogCapture log;
    EXPECT_STREQ(GetAdsGameId(ads, 2).c_str(), "");
    SetAdsGameId(ads, 2, CoreString("other"));
    EXPECT_EQ(log.Count("Error: Trying to get gameId on unsupported platform"), 1);
    EXPECT_EQ(log.Count("Error: Trying to set gameId on unsupported platform"), 1);
    EXPECT_STREQ(GetAdsGameId(ads, 8).c_str(), "ios-1");
}

TEST(LegacyCloudUserId, TheMarkerThenTheTextUpToTheNextQuote)
{
    const struct
    {
        const char* text;
        const char* id;
    } cases[] = {
        {R"({"appid":"a","userid":"0123abcd","x":1})", "0123abcd"},
        {R"({"userid":"first"}{"userid":"second"})", "first"},
        {R"({"userid" : "spaced"})", ""},
        {R"({"userid":"unterminated)", ""},
        {R"({"user":"x"})", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(FindLegacyCloudUserId(c.text, strlen(c.text)).c_str(), c.id) << c.text;
}

class ConnectServicesTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        m_Base = testsupport::MakeScratchFolder("connect-services");
        ASSERT_FALSE(m_Base.empty());
        SetLocalLowAppDataFolder(CoreString(m_Base.c_str()));
        SetCompanyAndProductName(CoreString("Company"), CoreString("Product"));
        m_Player.reset(new TestManager<PlayerSettings>(kPlayerSettingsSlot));
        m_Settings.reset(new TestManager<OrvexConnectSettings>(kConnectSettingsSlot));
        (*m_Player)->cloudProjectId.assign("abc");
    }
    void TearDown() override
    {
        m_Crash.reset();
        m_Settings.reset();
        m_Player.reset();
        DestroyAnalyticsSession();
        SetLocalLowAppDataFolder(CoreString());
        testsupport::RemoveTree(m_Base);
        EngineFixture::TearDown();
    }
    void WriteValues(const char* form, const char* text)
    {
        std::string folder = std::string(GetPersistentDataPath().c_str()) + "/Orvex/abc" + form;
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/values") << text;
    }

    analyticstest::FakeServicesPlatform m_Platform;
    std::string m_Base;
    std::unique_ptr<TestManager<PlayerSettings>> m_Player;
    std::unique_ptr<TestManager<OrvexConnectSettings>> m_Settings;
    std::unique_ptr<TestManager<CrashReportManager>> m_Crash;
};

TEST_F(ConnectServicesTest, TheLegacyIdIsReadFromEitherFolderFormAndBecomesTheCloudUserId)
{
    EXPECT_STREQ(ReadLegacyCloudUserId().c_str(), "");
    WriteValues("/Cloud/Analytics", R"({"userid":"cloud-form"})");
    EXPECT_STREQ(ReadLegacyCloudUserId().c_str(), "cloud-form");
    WriteValues("/Analytics", R"({"userid":"plain-form"})");
    EXPECT_STREQ(ReadLegacyCloudUserId().c_str(), "plain-form");
    EXPECT_STREQ((*m_Settings)->GetCloudUserId().c_str(), "plain-form");
    EXPECT_EQ(m_Platform.preferences[kCloudUserIdKey], "plain-form");
    // A project id that is not one safe folder name reads nothing.
    (*m_Player)->cloudProjectId.assign("../abc");
    EXPECT_STREQ(ReadLegacyCloudUserId().c_str(), "");
}

TEST_F(ConnectServicesTest, TheCrashReportManagerMakesAnUploaderOnlyWhenEverythingIsSet)
{
    m_Crash.reset(new TestManager<CrashReportManager>(kCrashReportManagerSlot));
    CrashReportManager& manager = **m_Crash;
    CrashReportingSettings& crash = (*m_Settings)->GetCrashReportingSettings();
    const struct
    {
        bool enabled;
        const char* url;
        const char* project;
        bool made;
    } cases[] = {
        {false, "http://127.0.0.1:9/crash", "abc", false},
        {true, "", "abc", false},
        {true, "http://127.0.0.1:9/crash", "", false},
        {true, "http://127.0.0.1:9/crash", "a/b", false},
        {true, "http://127.0.0.1:9/crash", "abc", true},
    };
    for (const auto& c : cases)
    {
        crash.m_Enabled = c.enabled;
        crash.m_EventUrl.assign(c.url);
        (*m_Player)->cloudProjectId.assign(c.project);
        manager.OnSessionStateChanged(1, 7);
        EXPECT_EQ(manager.GetUploader() != nullptr, c.made) << c.url << " " << c.project;
        if (c.made)
            EXPECT_STREQ(manager.GetUploader()->GetEndpoint().c_str(), "http://127.0.0.1:9/crash/abc");
        manager.OnSessionStateChanged(2, 7); // a pause flushes, the uploader stays
        EXPECT_EQ(manager.GetUploader() != nullptr, c.made);
        manager.OnSessionStateChanged(0, 7);
        EXPECT_EQ(manager.GetUploader(), nullptr);
    }
}
} // namespace
