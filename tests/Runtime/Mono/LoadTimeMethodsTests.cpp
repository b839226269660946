// The load-time methods of the RuntimeInitializeOnLoadManager called in the
// scripting runtime: the game assembly's static methods (GameFixture.cs)
// record each call, in list order; missing classes and methods are skipped
// silently and a throwing method is logged while the list goes on.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/LoadTimeMethodLists.h"
#include "Runtime/PlayerLoop/RuntimeInitializeOnLoadManager.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Serialization/SceneLoadingHooks.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
using MonoTestSupport::EngineImage;
using MonoTestSupport::GameImage;

class LoadTimeMethodsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NE(EngineImage(), nullptr);
        ASSERT_NE(GameImage(), nullptr);
        StartObjectModel();
        ASSERT_TRUE(InitializeScripting(EngineImage()));
        m_Record = g_MonoFunctions.mono_class_from_name(GameImage(), "OrvexGame", "LoadTime");
        ASSERT_NE(m_Record, nullptr);
        Clear();
        m_Manager = m_Made.Make();
        loadtime::Fill(*m_Manager,
                       {"OrvexGameFixture.dll", "OrvexGameFixture.dll", "OrvexGame", "OrvexGame.Net", "OrvexGame"});
        SetManagerInContext(kRuntimeInitializeOnLoadManagerSlot, m_Manager);
    }
    void TearDown() override
    {
        SetManagerInContext(kRuntimeInitializeOnLoadManagerSlot, nullptr);
        m_Made.DestroyAll();
        CleanupScripting();
        StopObjectModel();
    }

    // The calls recorded since the last Clear.
    std::string Calls() const
    {
        return MonoTestSupport::Text(MonoTestSupport::GetStatic<MonoObject*>(m_Record, "calls"));
    }
    void Clear() { MonoTestSupport::SetStatic(m_Record, "calls", Scripting::NewStringUTF8("")); }

    MonoClass* m_Record = nullptr;
    settingstest::ProducedObjects<RuntimeInitializeOnLoadManager> m_Made;
    RuntimeInitializeOnLoadManager* m_Manager = nullptr;
};
} // namespace

TEST_F(LoadTimeMethodsTest, SceneLoadedRunsTheBeforeListsOnlyForModesTwoAndFour)
{
    ASSERT_TRUE(GetGlobalCallbacks().sceneLoaded.IsRegistered(&RuntimeInitializeOnLoadManager::OnSceneLoaded));
    for (int32_t mode : {0, 1, 3, 5})
        GetGlobalCallbacks().sceneLoaded.Invoke(1, nullptr, mode);
    EXPECT_EQ(Calls(), "");

    LogCapture log;
    GetGlobalCallbacks().sceneLoaded.Invoke(1, nullptr, 2);
    // Engine list first; the order list decides, not the method positions;
    // missing classes and methods are skipped silently; a throwing method
    // does not stop the list.
    const std::string before = "Core.Early;Boot.Second;Lobby.ThrowNow;Boot.First;";
    EXPECT_EQ(Calls(), before);
    ASSERT_EQ(log.Logs().size(), 1u);
    EXPECT_EQ(log.Count("thrown at load"), 1);

    Clear();
    GetGlobalCallbacks().sceneLoaded.Invoke(1, nullptr, 4);
    EXPECT_EQ(Calls(), before);
}

TEST_F(LoadTimeMethodsTest, TheLoadsEndRunsTheAfterListsThroughTheSceneHooks)
{
    WirePlayerEntries({"playerloop"});
    ASSERT_NE(GetSceneLoadingHooks().executeLoadTimeMethods, nullptr);
    GetSceneLoadingHooks().executeLoadTimeMethods(1);
    EXPECT_EQ(Calls(), "");
    GetSceneLoadingHooks().executeLoadTimeMethods(2);
    EXPECT_EQ(Calls(), "Core.Late;Boot.First;");
}

TEST_F(LoadTimeMethodsTest, EntriesOutsideTheirListsDoNotStopTheValidOnes)
{
    m_Manager->m_ClassMethodInfos.push_back(loadtime::Method(9, "Far")); // 7
    dynamic_array<int32_t> orders(kMemTempAlloc);
    for (int32_t i : {-1, 7, 99, 0})
        orders.push_back(i);
    LogCapture log;
    m_Manager->ExecuteMethods(orders);
    EXPECT_EQ(Calls(), "Boot.First;");
    EXPECT_EQ(log.Logs().size(), 3u);
}
