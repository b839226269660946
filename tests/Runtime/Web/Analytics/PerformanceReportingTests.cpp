// Performance reporting: the start-up milestones into "perf.startupTime.v1"
// with only its non-zero members, scene loads into
// "perf.sceneLoadingTime.v1" (none for a scene outside the build), the
// remote "performance" switch stopping both, the script switch sparing the
// start-up event, and the 65th scene-load timing listener refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/Web/Analytics/AnalyticsSession.h"
#include "Runtime/Web/Services/PerformanceReporting.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/TestManager.h"

namespace
{
double s_Seconds = 0.0;
double FakeSeconds()
{
    return s_Seconds;
}

void Ignore(const SceneLoadTimings&, const char*)
{
}

class PerformanceReportingTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        s_Seconds = 0.0;
        PerformanceReportingManager::SetClock(&FakeSeconds);
        m_Manager.reset(new TestManager<PerformanceReportingManager>(kPerformanceReportingManagerSlot));
    }
    void TearDown() override
    {
        m_Manager.reset();
        DestroyAnalyticsSession();
        PerformanceReportingManager::SetClock(nullptr);
        EngineFixture::TearDown();
    }

    // The event texts with their time stamps dropped.
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> texts;
        for (const CoreString& text : GetAnalyticsSession()->GetPendingTexts())
        {
            std::string json = text.c_str();
            size_t ts = json.find("\"ts\":");
            size_t end = json.find_first_of(",}", ts);
            texts.push_back(json.erase(ts, end - ts + (json[end] == ',' ? 1 : 0)));
        }
        return texts;
    }
    // The engine lists' other listeners stay out of these tests: the
    // milestones are recorded as the lists would, the start-up event sent as
    // the after-awake list does.
    void LoadScene(int32_t buildIndex, const char* name)
    {
        (*m_Manager)->RecordMilestone(PerformanceReportingManager::kSceneInitialised);
        s_Seconds += 0.5;
        (*m_Manager)->SendStartupTime();
        SceneLoadTimings timings;
        timings.buildIndex = buildIndex;
        timings.performMs = 1.5f;
        timings.integrationMs = 2.0f;
        timings.slicesMs = 0.25f;
        timings.totalMs = 4.0f;
        GetSceneManager().sceneLoadTimingCallbacks.Invoke(timings, name);
    }

    std::unique_ptr<TestManager<PerformanceReportingManager>> m_Manager;
};

const char kSceneEvent[] = R"({"type":"perf.sceneLoadingTime.v1","msg":{"scene_name":"Level","scene_index":2,)"
                           R"("background_time":1500,"integrate_time":2000,"ts_integrate_time":250,"total_time":4000}})";

TEST_F(PerformanceReportingTest, StartupCarriesItsNonZeroMilestonesAndScenesOutsideTheBuildSendNothing)
{
    EXPECT_TRUE((*m_Manager)->AreHooksRegistered());
    s_Seconds = 0.25;
    (*m_Manager)->RecordMilestone(PerformanceReportingManager::kGraphicsReady);
    s_Seconds = 1.0;
    (*m_Manager)->RecordMilestone(PerformanceReportingManager::kFirstSceneStarted);
    // Nothing goes out before a session started the reporting.
    LoadScene(0, "Boot");
    EXPECT_TRUE(Sent().empty());
    (*m_Manager)->Start();
    s_Seconds = 2.0;
    LoadScene(-1, "FromBundle");
    LoadScene(2, "Level");
    std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], R"({"type":"perf.startupTime.v1","msg":{"gfx_done":250000,"first_scene":1000000,)"
                       R"("scene_init":2000000,"scene_done":2500000}})");
    EXPECT_EQ(sent[1], kSceneEvent);
    // One start-up event per run.
    LoadScene(2, "Level");
    EXPECT_EQ(Sent().size(), 3u);
}

TEST_F(PerformanceReportingTest, TheRemoteSwitchStopsBothEventsAndTheScriptSwitchOnlySceneEvents)
{
    (*m_Manager)->Start();
    const char config[] = R"({"performance":{"enabled":false}})";
    ASSERT_TRUE(GetAnalyticsSession()->GetConfigListeners().Dispatch(config, sizeof(config) - 1));
    LoadScene(2, "Level");
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE((*m_Manager)->WasStartupSent());

    const char back[] = R"({"performance":{"enabled":true}})";
    ASSERT_TRUE(GetAnalyticsSession()->GetConfigListeners().Dispatch(back, sizeof(back) - 1));
    uint32_t sources = GetAnalyticsSession()->GetEnabledEventSources();
    (*m_Manager)->SetEnabled(false);
    (*m_Manager)->SetEnabled(false);
    EXPECT_EQ(GetAnalyticsSession()->GetEnabledEventSources(), sources - 1);
    LoadScene(2, "Level");
    std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind(R"({"type":"perf.startupTime.v1")", 0), 0u) << sent[0];
}

TEST_F(PerformanceReportingTest, TheSessionEndStopsAndThe65thTimingListenerIsRefused)
{
    SceneLoadTimingList& list = GetSceneManager().sceneLoadTimingCallbacks;
    uint32_t before = list.GetCount();
    (*m_Manager)->Start();
    EXPECT_EQ(list.GetCount(), before + 1);
    (*m_Manager)->OnSessionStateChanged(0);
    EXPECT_FALSE((*m_Manager)->IsActive());
    EXPECT_EQ(list.GetCount(), before);
    while (list.GetCount() < kMaxCallback)
        list.Register(&Ignore);
    {
        LogCapture log;
        (*m_Manager)->Start();
        EXPECT_EQ(log.Count("Callback registration failed. Increase kMaxCallback."), 1);
    }
    (*m_Manager)->OnSessionStateChanged(0);
    while (list.GetCount() > before)
        list.Unregister(&Ignore);
}
} // namespace
