#include "Runtime/PlayerLoop/PlayerLoop.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/ObjectModel/Interfaces/ClusterRendererModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/VRModuleInterface.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/PlayerLoopScriptHooks.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"

namespace
{
PlayerLoopHookTable s_HookTable = {};
PlayerLoopEnvironmentHooks s_Environment;
bool s_PlayerLoopRunning = false;

// The renderer numbers of the two back ends whose vertical sync differs from
// the device's count.
const int32_t kRendererDirect3D9 = 1;
const int32_t kRendererDirect3D11 = 2;
const float kMaximumFrameRate = 1000.0f;
const int32_t kDefaultRefreshRate = 60;

void RunOrders(int32_t first, int32_t last)
{
    for (int32_t order = first; order <= last; ++order)
    {
        if (PlayerLoopFunction hook = s_HookTable.slots[order - kFirstPlayerLoopOrder])
            hook();
    }
}

void Call(PlayerLoopFunction hook)
{
    if (hook != nullptr)
        hook();
}

int32_t QualityVSyncCount()
{
    return s_Environment.getQualityVSyncCount != nullptr ? s_Environment.getQualityVSyncCount() : 0;
}

// The engine's empty function, written to orders 10, 18 and 37.
void EmptyFunction()
{
}

void TimeAndFramePacing()
{
    if (ClusterRendererModuleInterface* cluster = GetClusterRendererModuleInterface())
    {
        if (!cluster->IsFrameGateOpen() && !cluster->IsClusterSynchronizationOff())
            return;
    }
    TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    const int32_t vSyncCount = QualityVSyncCount();
    if (VRModuleInterface* vr = GetVRModuleInterface())
    {
        if (!vr->PacesFramesItself())
            time->SyncToTargetFrameRate(GetEffectiveTargetFrameRate(vSyncCount), 2);
    }
    else if (vSyncCount == 0 || vSyncCount > GetDeviceVSyncCount())
    {
        time->SyncToTargetFrameRate(GetEffectiveTargetFrameRate(vSyncCount), vSyncCount > 0 ? 1 : 0);
    }
    time->Update();
}

void CursorInsideWindowUpdate()
{
    if (!IsBatchMode())
        UpdateCursorInsideWindow();
}

void PreloadIntegration()
{
    GetPreloadManager().UpdatePreloading();
}

void GpuCacheAging()
{
    Call(s_HookTable.fontTextureRebuild);
}

void VRLateUpdate()
{
    Call(s_HookTable.vrLateUpdateHook);
}

void CanvasWillRender()
{
    Call(s_HookTable.canvasResortHook);
    Call(s_HookTable.canvasBatchHook);
}

void CanvasBeforeRender()
{
    Call(s_HookTable.canvasBatchBuildHook2);
    Call(s_HookTable.canvasBatchBuildHook1);
}

void DelayedCallsEndOfFrame()
{
    if (!IsPlayerLoopActive())
        return;
    DelayedCallsEndOfFrameHook();
    Call(s_HookTable.vrEndOfFrameHook);
}

void VRPostPresent()
{
    if (IsPlayerLoopActive())
        Call(s_HookTable.vrPostPresentHook);
}

void MemoryFrameMaintenance()
{
    GetMemoryManager().FrameMaintenance(false);
}
} // namespace

PlayerLoopHookTable& GetPlayerLoopHookTable()
{
    return s_HookTable;
}

void PlayerLoop()
{
    if (s_PlayerLoopRunning)
    {
        ORVEX_ERROR("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
                    "Please contact Customer Support with a sample project so that we can reproduce the problem and "
                    "troubleshoot it.");
        return;
    }
    s_PlayerLoopRunning = true;
    SetPlayModeActiveThisFrame(IsPlayModeActive());

    RunOrders(kFirstPlayerLoopOrder, kFirstFixedStepOrder - 1);
    if (TimeManager* time = GetTimeManagerPtr())
    {
        while (time->StepFixedTime())
            RunOrders(kFirstFixedStepOrder, kLastFixedStepOrder);
    }
    RunOrders(kLastFixedStepOrder + 1, kLastPlayerLoopOrder);

    s_PlayerLoopRunning = false;
}

void RegisterCorePlayerLoopHooks()
{
    PlayerLoopHookTable& table = s_HookTable;
    table[PlayerLoopSlot::TimeAndFramePacing] = &TimeAndFramePacing;
    table[PlayerLoopSlot::EmptyFunction10] = &EmptyFunction;
    table[PlayerLoopSlot::CursorInsideWindowUpdate] = &CursorInsideWindowUpdate;
    table[PlayerLoopSlot::EmptyFunction18] = &EmptyFunction;
    table[PlayerLoopSlot::PreloadIntegration] = &PreloadIntegration;
    table[PlayerLoopSlot::GpuCacheAging] = &GpuCacheAging;
    table[PlayerLoopSlot::DelayedCallsBeforeFixed] = &DelayedCallsBeforeFixedHook;
    table[PlayerLoopSlot::FixedStepBegin] = &EmptyFunction;
    table[PlayerLoopSlot::ScriptFixedUpdate] = &ScriptFixedUpdateHook;
    table[PlayerLoopSlot::DelayedCallsFixed] = &DelayedCallsFixedHook;
    table[PlayerLoopSlot::ScriptUpdate] = &ScriptUpdateHook;
    table[PlayerLoopSlot::DelayedCallsAfterUpdate] = &DelayedCallsAfterUpdateHook;
    table[PlayerLoopSlot::ScriptLateUpdate] = &ScriptLateUpdateHook;
    table[PlayerLoopSlot::VRLateUpdate] = &VRLateUpdate;
    table[PlayerLoopSlot::DelayedCallsAfterLateUpdate] = &DelayedCallsAfterUpdateHook;
    table[PlayerLoopSlot::CanvasWillRender] = &CanvasWillRender;
    table[PlayerLoopSlot::CanvasBeforeRender] = &CanvasBeforeRender;
    table[PlayerLoopSlot::DelayedCallsEndOfFrame] = &DelayedCallsEndOfFrame;
    table[PlayerLoopSlot::VRPostPresent] = &VRPostPresent;
    table[PlayerLoopSlot::MemoryFrameMaintenance] = &MemoryFrameMaintenance;
}

float GetEffectiveTargetFrameRate(int32_t vSyncCount)
{
    float rate;
    if (vSyncCount > 0)
    {
        int32_t refresh = s_Environment.getScreenRefreshRate != nullptr ? s_Environment.getScreenRefreshRate() : 0;
        if (refresh <= 0)
            refresh = kDefaultRefreshRate;
        rate = static_cast<float>(static_cast<double>(refresh) / static_cast<double>(vSyncCount));
    }
    else
    {
        rate = static_cast<float>(GetTargetFrameRate());
    }
    if (rate <= 0.0f)
        return -1.0f;
    return rate > kMaximumFrameRate ? kMaximumFrameRate : rate;
}

int32_t GetDeviceVSyncCount()
{
    const int32_t count = s_Environment.getDeviceCapsVSyncCount != nullptr ? s_Environment.getDeviceCapsVSyncCount() : 0;
    const int32_t renderer = GetRecordedGfxRenderer();
    const bool windowed = s_Environment.isWindowed == nullptr || s_Environment.isWindowed();
    const bool minimized = s_Environment.isMinimized != nullptr && s_Environment.isMinimized();
    if (renderer == kRendererDirect3D9 && windowed)
        return count < 1 ? count : 1;
    if (renderer == kRendererDirect3D11 && minimized)
        return 0;
    return count;
}

void UpdateCursorInsideWindow()
{
    if (s_Environment.updateCursorInsideWindow != nullptr)
        s_Environment.updateCursorInsideWindow();
}

void SetPlayerLoopEnvironmentHooks(const PlayerLoopEnvironmentHooks& hooks)
{
    s_Environment = hooks;
}

const PlayerLoopEnvironmentHooks& GetPlayerLoopEnvironmentHooks()
{
    return s_Environment;
}
