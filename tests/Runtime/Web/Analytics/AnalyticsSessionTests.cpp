// The analytics connect session against a loopback collector: the lifecycle
// events of a first run, an unchanged second run and an application update,
// a resume within the session, both event sources off, batch mode, the
// configuration request with its headers and entity tag, the "connect"
// values that reach the session, and the stored values.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Log/PlayerSettingsHook.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/Web/Analytics/AnalyticsSession.h"
#include "Runtime/Web/Analytics/OrvexConnectSettings.h"
#include "Runtime/Web/Analytics/PlayerSessionTracker.h"
#include "Runtime/Web/Services/CloudWebServicesManager.h"
#include "Runtime/Web/Services/WebServicesWiring.h"
#include "Runtime/Web/WWW.h"
#include "FakeServicesPlatform.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/Scratch.h"
#include "Support/TestManager.h"

namespace
{
using testsupport::HttpRoute;

// Records every event text on its way to the container (or the pending list).
class RecordingSession : public AnalyticsSession
{
public:
    bool QueueRecord(EventRecord* record, bool force) override
    {
        std::string json = record->json.c_str();
        size_t start = json.find("\"type\":\"") + 8;
        types.push_back(json.substr(start, json.find('"', start) - start));
        texts.push_back(json);
        return AnalyticsSession::QueueRecord(record, force);
    }
    std::vector<std::string> types;
    std::vector<std::string> texts;
};

class AnalyticsSessionTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        testsupport::ClearProxyEnvironment();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        m_Base = testsupport::MakeScratchFolder("analytics");
        ASSERT_FALSE(m_Base.empty());
        SetLocalLowAppDataFolder(CoreString(m_Base.c_str()));
        SetCompanyAndProductName(CoreString("Company"), CoreString("Product"));
        m_Services.reset(new TestManager<CloudWebServicesManager>(kCloudWebServicesManagerSlot));
        m_Player.reset(new TestManager<PlayerSettings>(kPlayerSettingsSlot));
        (*m_Player)->cloudProjectId.assign("abc");
        SetBundleVersion("1.0");
        m_Settings.reset(new TestManager<OrvexConnectSettings>(kConnectSettingsSlot));
        OrvexConnectSettings& settings = **m_Settings;
        settings.m_TestMode = true;
        settings.m_TestEventUrl.assign(m_Server.Url("/events").c_str());
        settings.m_TestConfigUrl.assign(m_Server.Url("/config").c_str());
        HttpRoute config;
        config.headers.push_back("ETag: \"v1\"");
        config.body = R"({"connect":{"app_running_timeout_in_sec":[0,30,0,45],"session":{"grouping":)"
                      R"({"max_timeout_in_sec":1}}}})";
        m_Server.SetRoute("/config/abc.json", config);
        m_Server.SetRoute("/config/localproject.json", config);
        HttpRoute ok;
        ok.body = "ok";
        m_Server.SetRoute("/events", ok);
    }
    void TearDown() override
    {
        m_Session.reset();
        DestroyAnalyticsSession();
        SetPlayerSettingsView(nullptr);
        m_Settings.reset();
        m_Player.reset();
        m_Services.reset();
        WWW::AbortAllDownloads();
        SetLocalLowAppDataFolder(CoreString());
        testsupport::RemoveTree(m_Base);
        EngineFixture::TearDown();
    }

    // The application version as the player reads it.
    void SetBundleVersion(const char* version)
    {
        (*m_Player)->bundleVersion.assign(version);
        m_View.bundleVersion.assign(version);
        SetPlayerSettingsView(&m_View);
    }

    // The frame's steps that move a session: the container's update and the
    // main-thread work its worker posted.
    bool Frames(const std::function<bool()>& done)
    {
        for (int i = 0; i < 5000; ++i)
        {
            CloudServicesUpdateStep();
            if (m_Session)
                m_Session->DrainMainThreadWork();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // A player start with session `id`; true once the session runs.
    bool Launch(uint64_t id)
    {
        m_Session.reset(new RecordingSession());
        m_Session->OnPlayerSessionChanged(kPlayerSessionStarted, id, 0);
        return Frames([&] { return m_Session->GetState() == kConnectSessionRunning; });
    }
    void Quit(uint64_t id)
    {
        m_Session->OnPlayerSessionChanged(kPlayerSessionEnded, id, 65000);
        EXPECT_EQ(m_Session->GetState(), kConnectSessionStopped);
    }
    size_t ConfigRequests() const
    {
        size_t count = 0;
        for (const testsupport::HttpRecordedRequest& request : m_Server.Requests())
            count += request.path.rfind("/config/", 0) == 0 ? 1 : 0;
        return count;
    }

    std::string m_Base;
    PlayerSettingsView m_View;
    analyticstest::FakeServicesPlatform m_Platform;
    testsupport::LoopbackHttpServer m_Server;
    std::unique_ptr<TestManager<CloudWebServicesManager>> m_Services;
    std::unique_ptr<TestManager<PlayerSettings>> m_Player;
    std::unique_ptr<TestManager<OrvexConnectSettings>> m_Settings;
    std::unique_ptr<RecordingSession> m_Session;
};

TEST_F(AnalyticsSessionTest, AFirstRunSendsStartInstallAndDeviceInfoThenTheEarlierEvents)
{
    m_Session.reset(new RecordingSession());
    m_Session->OnPlayerSessionChanged(kPlayerSessionStarted, 5000000000ull, 0);
    EXPECT_EQ(m_Session->GetState(), kConnectSessionConfiguring);
    CustomEvent early(CoreString("early"));
    m_Session->SendEvent(early, false);
    EXPECT_EQ(m_Session->GetPendingCount(), 1u);
    ASSERT_TRUE(Frames([&] { return m_Session->GetState() == kConnectSessionRunning; }));
    EXPECT_EQ(m_Session->types,
              (std::vector<std::string>{"custom", "appStart", "appInstall", "deviceInfo", "custom"}));
    EXPECT_EQ(m_Session->GetPendingCount(), 0u);
    EXPECT_NE(m_Session->texts[2].find(R"("orvex_ver":"5.6.0f3","app_ver":"1.0")"), std::string::npos);
    EXPECT_TRUE(m_Session->GetValues().app_installed);
    EXPECT_STREQ(m_Session->GetValues().app_ver.c_str(), "1.0");
    EXPECT_STREQ(m_Session->GetValues().config_etag.c_str(), "\"v1\"");
    // The header: the identifiers, the session, the platform.
    const SessionHeader& header = m_Session->GetHeader();
    EXPECT_STREQ(header.appid.c_str(), "abc");
    EXPECT_EQ(header.userid.size(), 32u);
    EXPECT_EQ(header.sessionid, 5000000000ull);
    EXPECT_STREQ(header.deviceid.c_str(), "hw-1234");
    // The "connect" section reached the session and its uploads.
    EXPECT_EQ(std::vector<uint32_t>(m_Session->GetAppRunningIntervals().begin(),
                                    m_Session->GetAppRunningIntervals().end()),
              (std::vector<uint32_t>{30, 45}));
    EXPECT_EQ(m_Session->GetAppRunningInterval(), 30u);
    EXPECT_EQ(m_Session->GetDispatchConfig().bodyFormat, uint32_t(kEventBodyArray));
    EXPECT_EQ(m_Session->GetDispatchConfig().arrayUrl, CoreString(m_Server.Url("/events").c_str()));
    // The events reach the collector with the header.
    ASSERT_TRUE(Frames([&] {
        for (const testsupport::HttpRecordedRequest& request : m_Server.Requests())
            if (request.path == "/events" && request.body.find("\"appStart\"") != std::string::npos)
                return true;
        return false;
    }));
    for (const testsupport::HttpRecordedRequest& request : m_Server.Requests())
        if (request.path == "/events")
            EXPECT_EQ(request.body.rfind(R"({"header":{"appid":"abc","userid":")", 0), 0u) << request.body;
    Quit(5000000000ull);
    EXPECT_EQ(m_Session->types.back(), "appStop");
    EXPECT_EQ(m_Session->GetContainer(), nullptr);
}

TEST_F(AnalyticsSessionTest, AnUnchangedSecondRunSendsOnlyAppStartAndAnUpdateSendsAppUpdate)
{
    ASSERT_TRUE(Launch(1));
    Quit(1);
    std::string userId = m_Session->GetHeader().userid.c_str();
    const struct
    {
        const char* what;
        const char* bundleVersion;
        std::vector<std::string> types;
        const char* update;
    } runs[] = {
        {"unchanged", "1.0", {"appStart"}, nullptr},
        {"application update", "1.1", {"appStart", "appUpdate", "deviceInfo"}, R"("app_ver":"1.1"})"},
        {"unchanged again", "1.1", {"appStart"}, nullptr},
    };
    uint64_t id = 2;
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.what);
        SetBundleVersion(run.bundleVersion);
        ASSERT_TRUE(Launch(id));
        EXPECT_EQ(m_Session->types, run.types);
        EXPECT_EQ(std::string(m_Session->GetHeader().userid.c_str()), userId);
        EXPECT_EQ(m_Session->GetHeader().sessionid, id);
        if (run.update != nullptr)
        {
            EXPECT_NE(m_Session->texts[1].find(run.update), std::string::npos) << m_Session->texts[1];
            EXPECT_EQ(m_Session->texts[1].find("orvex_ver"), std::string::npos);
        }
        EXPECT_STREQ(m_Session->GetValues().app_ver.c_str(), run.bundleVersion);
        EXPECT_STREQ(m_Session->GetValues().engine_ver.c_str(), "5.6.0f3");
        Quit(id);
        ++id;
    }
}

TEST_F(AnalyticsSessionTest, TheConfigurationRequestCarriesTheHeadersAndTheEntityTagOnTheNextFetch)
{
    ASSERT_TRUE(Launch(7));
    Quit(7);
    ASSERT_TRUE(Launch(8));
    std::vector<testsupport::HttpRecordedRequest> fetches;
    for (const testsupport::HttpRecordedRequest& request : m_Server.Requests())
        if (request.path.rfind("/config/", 0) == 0)
            fetches.push_back(request);
    ASSERT_EQ(fetches.size(), 2u);
    for (const testsupport::HttpRecordedRequest& fetch : fetches)
    {
        EXPECT_EQ(fetch.path, "/config/abc.json");
        EXPECT_EQ(fetch.Header("platform"), "WindowsPlayer");
        EXPECT_EQ(fetch.Header("platformid"), "2");
        EXPECT_EQ(fetch.Header("deviceid"), "hw-1234");
        EXPECT_EQ(fetch.Header("sdk_ver"), "u5.6.0f3");
        EXPECT_EQ(fetch.Header("appid"), "abc");
    }
    EXPECT_EQ(fetches[0].Header("sessionid"), "7");
    EXPECT_EQ(fetches[1].Header("sessionid"), "8");
    EXPECT_EQ(fetches[0].Header("If-None-Match"), "<none>");
    EXPECT_EQ(fetches[1].Header("If-None-Match"), "\"v1\"");
}

TEST_F(AnalyticsSessionTest, WithoutAProjectIdTheAppIdIsLocalAndTheFetchAsksForTheLocalProject)
{
    (*m_Player)->cloudProjectId.clear();
    TestManager<BuildSettings> build(kBuildSettingsSlot);
    build->SetBuildGUID(GUID(0x11223344u, 0x55667788u, 0x99aabbccu, 0xddeeff00u));
    ASSERT_TRUE(Launch(3));
    std::string guid = GUIDToString(build->GetBuildGUID()).c_str();
    EXPECT_EQ(std::string(m_Session->GetApplicationId().c_str()), "local." + guid);
    EXPECT_EQ(std::string(m_Session->GetHeader().build_guid.c_str()), guid);
    std::vector<testsupport::HttpRecordedRequest> requests = m_Server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].path, "/config/localproject.json");
    EXPECT_EQ(requests[0].Header("localprojectid"), guid);
    EXPECT_EQ(requests[0].Header("build_guid"), guid);
    Quit(3);
}

TEST_F(AnalyticsSessionTest, AResumeWithinTheSessionFetchesNothingAndSendsNoAppStart)
{
    ASSERT_TRUE(Launch(9));
    size_t fetches = ConfigRequests();
    size_t sent = m_Session->types.size();
    m_Session->OnPlayerSessionChanged(kPlayerSessionPaused, 9, 4000);
    EXPECT_EQ(m_Session->GetState(), kConnectSessionPaused);
    EXPECT_EQ(m_Session->types.back(), "appRunning");
    EXPECT_NE(m_Session->texts.back().find(R"("duration":4,)"), std::string::npos);
    m_Session->OnPlayerSessionChanged(kPlayerSessionResumed, 9, 4000);
    EXPECT_EQ(m_Session->GetState(), kConnectSessionRunning);
    Frames([] { return false; }); // a few hundred frames: nothing more is asked
    EXPECT_EQ(ConfigRequests(), fetches);
    EXPECT_EQ(m_Session->types.size(), sent + 1);
    // A resume into a new player session goes back through a configuration.
    m_Session->OnPlayerSessionChanged(kPlayerSessionPaused, 9, 5000);
    m_Session->OnPlayerSessionChanged(kPlayerSessionResumed, 10, 0);
    EXPECT_EQ(m_Session->GetState(), kConnectSessionConfiguring);
    ASSERT_TRUE(Frames([&] { return m_Session->GetState() == kConnectSessionRunning; }));
    EXPECT_EQ(ConfigRequests(), fetches + 1);
    EXPECT_EQ(m_Session->types.back(), "appStart");
}

TEST_F(AnalyticsSessionTest, WithBothEventSourcesOffNothingIsSentNotEvenAppStop)
{
    m_Session.reset(new RecordingSession());
    m_Session->SetEventSourceEnabled(true);
    m_Session->SetEventSourceEnabled(false);
    m_Session->SetEventSourceEnabled(false); // never below 0
    m_Session->SetDeviceStatsEnabled(false);
    EXPECT_EQ(m_Session->GetEnabledEventSources(), 0u);
    m_Session->OnPlayerSessionChanged(kPlayerSessionStarted, 4, 0);
    ASSERT_TRUE(Frames([&] { return m_Session->GetState() == kConnectSessionRunning; }));
    CustomEvent custom(CoreString("dropped"));
    EXPECT_FALSE(m_Session->SendEvent(custom, true));
    Quit(4);
    EXPECT_TRUE(m_Session->types.empty());
}

TEST_F(AnalyticsSessionTest, BatchModeRunsTheSessionOnlyInTestMode)
{
    const char* const batch[] = {"player", "-batchmode"};
    ParseCommonCommandLineOptions(2, batch);
    (*m_Settings)->m_TestMode = false;
    m_Session.reset(new RecordingSession());
    m_Session->OnPlayerSessionChanged(kPlayerSessionStarted, 6, 0);
    EXPECT_EQ(m_Session->GetState(), kConnectSessionNone);
    CustomEvent custom(CoreString("held"));
    m_Session->SendEvent(custom, false);
    m_Session->OnPlayerSessionChanged(kPlayerSessionEnded, 6, 0);
    EXPECT_EQ(m_Session->GetState(), kConnectSessionNone);
    EXPECT_EQ(m_Server.RequestCount(), 0u);
    (*m_Settings)->m_TestMode = true;
    bool ran = Launch(6);
    const char* const plain[] = {"player"};
    ParseCommonCommandLineOptions(1, plain);
    ASSERT_TRUE(ran);
    EXPECT_EQ(m_Session->types.front(), "appStart");
    Quit(6);
}

TEST_F(AnalyticsSessionTest, StoredValuesThatDoNotParseStartAgainWithOneWarning)
{
    AnalyticsValues values;
    values.config_etag.assign("tag");
    values.app_info_hash = 4000000000u;
    values.app_installed = true;
    values.custom_event_time = 1700000000123ull;
    CoreString text;
    values.ToJson(text);
    EXPECT_STREQ(text.c_str(), R"({"config_etag":"tag","app_info_hash":4000000000,"app_installed":true,)"
                               R"("engine_ver":"","app_ver":"","custom_event_time":1700000000123,)"
                               R"("custom_event_count":0})");
    AnalyticsValues read;
    EXPECT_TRUE(read.FromJson(text));
    EXPECT_EQ(read.custom_event_time, 1700000000123ull);
    EXPECT_TRUE(read.app_installed);
    AnalyticsValues wrongKinds;
    EXPECT_TRUE(wrongKinds.FromJson(CoreString(R"({"app_installed":"yes","app_info_hash":-1,"app_ver":3})")));
    EXPECT_FALSE(wrongKinds.app_installed);
    EXPECT_EQ(wrongKinds.app_info_hash, 0u);
    EXPECT_FALSE(wrongKinds.FromJson(CoreString("[1,2")));

    // A stored "values" file that does not parse: one warning, the defaults,
    // so the next run counts as a first one again.
    ASSERT_TRUE(Launch(11));
    Quit(11);
    const char junk[] = "{not json";
    ASSERT_TRUE((*m_Services)->GetOrCreateContainer(kCloudServiceAnalytics)->WriteFile(CoreString("values"), junk,
                                                                                          sizeof(junk) - 1));
    LogCapture log;
    ASSERT_TRUE(Launch(12));
    EXPECT_EQ(log.Count("analytics values of "), 1);
    EXPECT_EQ(log.Count("/values could not be read"), 1);
    EXPECT_EQ(m_Session->types, (std::vector<std::string>{"appStart", "appInstall", "deviceInfo"}));
    EXPECT_TRUE(m_Session->GetValues().app_installed);
    Quit(12);
}

TEST_F(AnalyticsSessionTest, WhatFollowsAWorkerReadWaitsForTheMainThread)
{
    ASSERT_TRUE(Launch(13));
    Quit(13);
    size_t fetches = ConfigRequests();
    m_Session.reset(new RecordingSession());
    m_Session->OnPlayerSessionChanged(kPlayerSessionStarted, 14, 0);
    // The worker reads the stored configuration and posts the rest: until the
    // main thread runs it, the stored values are not loaded and nothing is
    // fetched.
    for (int i = 0; i < 5000 && m_Session->GetPostedWorkCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(m_Session->GetPostedWorkCount(), 1u);
    EXPECT_FALSE(m_Session->GetValues().app_installed);
    EXPECT_EQ(ConfigRequests(), fetches);
    m_Session->DrainMainThreadWork();
    EXPECT_EQ(m_Session->GetPostedWorkCount(), 0u);
    EXPECT_TRUE(m_Session->GetValues().app_installed);
    ASSERT_TRUE(Frames([&] { return m_Session->GetState() == kConnectSessionRunning; }));
    EXPECT_EQ(ConfigRequests(), fetches + 1);
    EXPECT_EQ(m_Session->types, (std::vector<std::string>{"appStart"}));
    Quit(14);
}

TEST_F(AnalyticsSessionTest, AStoredConfigurationThatDoesNotParseChangesNothingWithOneWarning)
{
    HttpRoute broken;
    broken.body = R"({"connect":{"app_running_timeout_in_sec":[5]},)";
    m_Server.SetRoute("/config/abc.json", broken);
    LogCapture log;
    ASSERT_TRUE(Launch(15));
    EXPECT_EQ(log.Count("\"config\" of the analytics service does not parse"), 1);
    EXPECT_EQ(m_Session->GetAppRunningInterval(), 60u);
    EXPECT_EQ(m_Session->types.front(), "appStart");
    Quit(15);
}

TEST_F(AnalyticsSessionTest, AppRunningFollowsTheConfiguredIntervalsAndStaysOnTheLast)
{
    ASSERT_TRUE(Launch(16)); // intervals [0, 30, 0, 45] → 30, 45
    m_Session->OnPlayerSessionChanged(kPlayerSessionResumed, 16, 125000);
    const size_t before = m_Session->types.size();
    const struct
    {
        uint32_t seconds;
        bool sent;
        uint32_t interval;
    } ticks[] = {{100, false, 30}, {129, false, 30}, {130, true, 45}, {174, false, 45}, {175, true, 45},
                 {220, true, 45}};
    size_t sent = 0;
    for (const auto& tick : ticks)
    {
        SCOPED_TRACE(tick.seconds);
        m_Session->AppRunningTick(tick.seconds);
        sent += tick.sent ? 1 : 0;
        EXPECT_EQ(m_Session->types.size(), before + sent);
        EXPECT_EQ(m_Session->GetAppRunningInterval(), tick.interval);
    }
    EXPECT_EQ(m_Session->types.back(), "appRunning");
    EXPECT_NE(m_Session->texts.back().find(R"("duration":125,)"), std::string::npos) << m_Session->texts.back();
    Quit(16);
}

TEST_F(AnalyticsSessionTest, LimitedUserTrackingSendsAnUnknownDevice)
{
    ASSERT_TRUE(Launch(17));
    m_Session->SetLimitUserTracking(true);
    EXPECT_STREQ(m_Session->GetHeader().deviceid.c_str(), "unknown");
    m_Session->SetLimitUserTracking(false);
    EXPECT_STREQ(m_Session->GetHeader().deviceid.c_str(), "hw-1234");
    Quit(17);
}
} // namespace
