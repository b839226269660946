/*
 * Runs a frame by walking a flat table of function pointers in order, repeating the fixed-step
 * range in the middle for as long as the time manager grants steps. Modules fill the table through
 * the mutable reference handed out here. Each slot is read just before its call, so a change made
 * by an earlier hook counts in the same frame. The environment hooks are merely stored and handed
 * back.
 */
#include "Runtime/PlayerLoop/PlayerLoop.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
PlayerLoopHookTable s_HookTable = {};
PlayerLoopEnvironmentHooks s_Environment;
bool s_PlayerLoopRunning = false;

// The legacy networking's orders wait for play mode, whoever fills them.
bool RunsOnlyInPlayMode(int32_t order)
{
    return order == static_cast<int32_t>(PlayerLoopSlot::LegacyNetworkUpdate) ||
           order == static_cast<int32_t>(PlayerLoopSlot::MasterServerUpdate);
}

void RunOrders(int32_t first, int32_t last)
{
    for (int32_t order = first; order <= last; ++order)
    {
        // Order 3 sits at index 0, so order 37 is slots[34].
        PlayerLoopFunction hook = s_HookTable.slots[order - kFirstPlayerLoopOrder];
        if (hook != nullptr && (!RunsOnlyInPlayMode(order) || IsPlayModeActiveThisFrame()))
            hook();
    }
}
} // namespace

void RunCanvasWillRender()
{
    const PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    if (table.updateCameraCanvasesHook != nullptr)
        table.updateCameraCanvasesHook();
    if (table.willRenderCanvasesHook != nullptr)
        table.willRenderCanvasesHook();
}

PlayerLoopHookTable& GetPlayerLoopHookTable()
{
    return s_HookTable;
}

void PlayerLoop()
{
    // A refused inner call returns without touching the flag, so the outer frame stays guarded.
    if (s_PlayerLoopRunning)
    {
        ORVEX_ERROR("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
                    "Please contact Customer Support with a sample project so that we can reproduce the problem and "
                    "troubleshoot it.");
        return;
    }
    s_PlayerLoopRunning = true;
    // Taken before the first hook, because RunOrders asks for this frame's value.
    SetPlayModeActiveThisFrame(IsPlayModeActive());

    RunOrders(kFirstPlayerLoopOrder, kFirstFixedStepOrder - 1);
    // Without a time manager the fixed steps are left out and the rest of the frame still runs.
    if (TimeManager* time = GetTimeManagerPtr())
    {
        while (time->StepFixedTime())
            RunOrders(kFirstFixedStepOrder, kLastFixedStepOrder);
    }
    RunOrders(kLastFixedStepOrder + 1, kLastPlayerLoopOrder);

    s_PlayerLoopRunning = false;
}

void SetPlayerLoopEnvironmentHooks(const PlayerLoopEnvironmentHooks& hooks)
{
    s_Environment = hooks;
}

const PlayerLoopEnvironmentHooks& GetPlayerLoopEnvironmentHooks()
{
    return s_Environment;
}
