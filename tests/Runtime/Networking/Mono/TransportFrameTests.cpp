#include <gtest/gtest.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Networking/Transport/TransportHostManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Support/MonoTestDomain.h"

namespace
{
int s_Logged = 0;
void CountLog(const LogEntry&)
{
    ++s_Logged;
}

void RunFrameSlot()
{
    PlayerLoopFunction frame = GetPlayerLoopHookTable()[PlayerLoopSlot::ORNetStaticUpdate];
    ASSERT_NE(frame, nullptr);
    frame();
}

int ManagedCalls()
{
    ScriptingMethod calls =
        Scripting::FindMethod("OrvexEngine.Networking.dll", "OrvexEngine.Networking", "NetworkIdentity", "Calls");
    if (!calls)
        return -1;
    ManagedMethodCall call(calls);
    return call.InvokeInt(nullptr);
}
} // namespace

TEST(TransportFrame, TheFrameSlotCallsTheGamesStaticUpdateOncePerPassAndFindsItAfterAReload)
{
    // Without the game's assembly nothing is called and nothing is logged.
    TransportHostManager::Init();
    s_Logged = 0;
    LogEntryListener previous = SetLogEntryListener(&CountLog);
    RunFrameSlot();
    RunFrameSlot();
    SetLogEntryListener(previous);
    EXPECT_EQ(s_Logged, 0);

    MonoAssembly* assembly =
        g_MonoFunctions.mono_domain_assembly_open(g_MonoFunctions.mono_domain_get(), ORVEX_NETWORKING_FIXTURE_PATH);
    ASSERT_NE(assembly, nullptr);
    EXPECT_EQ(ManagedCalls(), 0);
    // The assemblies' load runs the class caches: the method is found.
    CommonScriptingClasses common;
    RebuildScriptingClassCaches(common);
    for (int i = 0; i < 3; ++i)
        RunFrameSlot();
    EXPECT_EQ(ManagedCalls(), 3);
    // Before a reload it is forgotten, after it found again.
    ClearScriptingClassCaches(common);
    RunFrameSlot();
    EXPECT_EQ(ManagedCalls(), 3);
    RebuildScriptingClassCaches(common);
    RunFrameSlot();
    EXPECT_EQ(ManagedCalls(), 4);
    TransportHostManager::Shutdown();
    EXPECT_EQ(GetPlayerLoopHookTable()[PlayerLoopSlot::ORNetStaticUpdate], nullptr);
}
