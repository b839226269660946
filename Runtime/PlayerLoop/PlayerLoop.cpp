#include "Runtime/PlayerLoop/PlayerLoop.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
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
    if (s_Environment.camerasNeedPreviousFrame != nullptr && s_Environment.camerasNeedPreviousFrame())
        Call(s_Environment.advancePreviousFrame);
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

bool s_TextFieldInputAtOrder52 = false;

bool Ask(bool (*query)())
{
    return query != nullptr && query();
}

void ResetFrameStatsAt(int32_t timing)
{
    const int32_t current = s_Environment.getPresentTiming != nullptr ? s_Environment.getPresentTiming() : 0;
    if (current == timing && IsGfxDevice())
        GetGfxDevice().ResetFrameStats();
}

void GfxUploadSettings()
{
    Call(s_Environment.applyUploadSettings);
}

void MainThreadJobsDrain()
{
    Call(s_Environment.drainMainThreadJobs);
}

void DeferredPresent()
{
    if (!IsBatchMode())
        Call(s_Environment.deferredPresent);
}

void GfxFrameStatsResetEarly()
{
    ResetFrameStatsAt(0);
}

void WWWReleaseFinished()
{
    Call(s_Environment.releaseFinishedDownloads);
}

void RendererScenePendingUpdates()
{
    if (IsPlayerLoopActive())
        Call(s_Environment.applyRendererScenePending);
}

void InputProcess()
{
    if (IsPlayModeActiveThisFrame())
        Call(s_Environment.processInput);
}

void PluginEventQueueDispatch()
{
    Call(s_Environment.dispatchPluginEvents);
}

void InputSaveState()
{
    s_TextFieldInputAtOrder52 = Ask(s_Environment.isTextFieldInput);
}

void SendMouseEvents()
{
    if (IsPlayModeActiveThisFrame() && Ask(s_Environment.usesOnMouseEvents))
        Call(s_Environment.sendMouseEvents);
}

void LegacyNetworkUpdate()
{
    if (IsPlayModeActiveThisFrame())
        Call(s_Environment.legacyNetworkUpdate);
}

void MasterServerUpdate()
{
    if (IsPlayModeActiveThisFrame())
        Call(s_Environment.masterServerUpdate);
}

void SubstanceUpdate()
{
    Call(s_Environment.substanceUpdate);
}

void RenderTextureFrameUpdate()
{
    if (IsPlayerLoopActive() && IsGfxDevice() && GetGfxDevice().IsValidState())
        Call(s_Environment.renderTextureFrameUpdate);
}

void UpdateAllRenderers()
{
    Call(s_Environment.updateAllRenderers);
}

void Render()
{
    if (IsPlayerLoopActive() && !IsBatchMode())
        Call(s_Environment.renderAllDisplays);
}

void BatchModeRenderUpdate()
{
    if (IsPlayerLoopActive() && IsBatchMode())
        Call(s_Environment.batchModeRenderUpdate);
}

void ScreenCapture()
{
    if (IsPlayerLoopActive())
        Call(s_Environment.writePendingScreenshot);
}

void PresentFrame()
{
    if (IsPlayerLoopActive() && !IsBatchMode())
        Call(s_Environment.presentFrame);
}

void RendererSceneEndFrame()
{
    Call(s_Environment.rendererSceneEndFrame);
}

void ScreenManagerUpdate()
{
    if (!Ask(s_Environment.applyPendingScreenChange))
        return;
    SetFramePendingPresent(false);
    SetPresentRequested(true);
}

void InputEndFrame()
{
    Call(s_Environment.inputEndFrame);
}

void InputEventQueueEndFrame()
{
    Call(s_Environment.inputEventQueueEndFrame);
}

void PendingShaderObjects()
{
    Call(s_Environment.resolvePendingShaderObjects);
}

void InputResetIfChanged()
{
    if (Ask(s_Environment.isTextFieldInput) && !s_TextFieldInputAtOrder52)
        Call(s_Environment.resetInputAxes);
}

void GfxFrameStatsResetLate()
{
    ResetFrameStatsAt(1);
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
    struct CoreSlot
    {
        PlayerLoopSlot slot;
        PlayerLoopFunction hook;
    };
    static const CoreSlot kCoreSlots[] = {
        {PlayerLoopSlot::TimeAndFramePacing, &TimeAndFramePacing},
        {PlayerLoopSlot::GfxUploadSettings, &GfxUploadSettings},
        {PlayerLoopSlot::EmptyFunction10, &EmptyFunction},
        {PlayerLoopSlot::MainThreadJobsDrain, &MainThreadJobsDrain},
        {PlayerLoopSlot::CursorInsideWindowUpdate, &CursorInsideWindowUpdate},
        {PlayerLoopSlot::EmptyFunction18, &EmptyFunction},
        {PlayerLoopSlot::DeferredPresent, &DeferredPresent},
        {PlayerLoopSlot::GfxFrameStatsResetEarly, &GfxFrameStatsResetEarly},
        {PlayerLoopSlot::WWWReleaseFinished, &WWWReleaseFinished},
        {PlayerLoopSlot::PreloadIntegration, &PreloadIntegration},
        {PlayerLoopSlot::RendererScenePendingUpdates, &RendererScenePendingUpdates},
        {PlayerLoopSlot::GpuCacheAging, &GpuCacheAging},
        {PlayerLoopSlot::InputProcess, &InputProcess},
        {PlayerLoopSlot::DelayedCallsBeforeFixed, &DelayedCallsBeforeFixedHook},
        {PlayerLoopSlot::PluginEventQueueDispatch, &PluginEventQueueDispatch},
        {PlayerLoopSlot::FixedStepBegin, &EmptyFunction},
        {PlayerLoopSlot::ScriptFixedUpdate, &ScriptFixedUpdateHook},
        {PlayerLoopSlot::DelayedCallsFixed, &DelayedCallsFixedHook},
        {PlayerLoopSlot::InputSaveState, &InputSaveState},
        {PlayerLoopSlot::SendMouseEvents, &SendMouseEvents},
        {PlayerLoopSlot::ScriptUpdate, &ScriptUpdateHook},
        {PlayerLoopSlot::DelayedCallsAfterUpdate, &DelayedCallsAfterUpdateHook},
        {PlayerLoopSlot::LegacyNetworkUpdate, &LegacyNetworkUpdate},
        {PlayerLoopSlot::MasterServerUpdate, &MasterServerUpdate},
        {PlayerLoopSlot::ScriptLateUpdate, &ScriptLateUpdateHook},
        {PlayerLoopSlot::VRLateUpdate, &VRLateUpdate},
        {PlayerLoopSlot::DelayedCallsAfterLateUpdate, &DelayedCallsAfterUpdateHook},
        {PlayerLoopSlot::CanvasWillRender, &CanvasWillRender},
        {PlayerLoopSlot::SubstanceUpdate, &SubstanceUpdate},
        {PlayerLoopSlot::RenderTextureFrameUpdate, &RenderTextureFrameUpdate},
        {PlayerLoopSlot::UpdateAllRenderers, &UpdateAllRenderers},
        {PlayerLoopSlot::CanvasBeforeRender, &CanvasBeforeRender},
        {PlayerLoopSlot::Render, &Render},
        {PlayerLoopSlot::BatchModeRenderUpdate, &BatchModeRenderUpdate},
        {PlayerLoopSlot::DelayedCallsEndOfFrame, &DelayedCallsEndOfFrame},
        {PlayerLoopSlot::ScreenCapture, &ScreenCapture},
        {PlayerLoopSlot::PresentFrame, &PresentFrame},
        {PlayerLoopSlot::RendererSceneEndFrame, &RendererSceneEndFrame},
        {PlayerLoopSlot::VRPostPresent, &VRPostPresent},
        {PlayerLoopSlot::ScreenManagerUpdate, &ScreenManagerUpdate},
        {PlayerLoopSlot::InputEndFrame, &InputEndFrame},
        {PlayerLoopSlot::InputEventQueueEndFrame, &InputEventQueueEndFrame},
        {PlayerLoopSlot::PendingShaderObjects, &PendingShaderObjects},
        {PlayerLoopSlot::InputResetIfChanged, &InputResetIfChanged},
        {PlayerLoopSlot::MemoryFrameMaintenance, &MemoryFrameMaintenance},
        {PlayerLoopSlot::GfxFrameStatsResetLate, &GfxFrameStatsResetLate},
    };
    static_assert(sizeof(kCoreSlots) / sizeof(kCoreSlots[0]) == kCorePlayerLoopSlotCount);
    for (const CoreSlot& entry : kCoreSlots)
        s_HookTable[entry.slot] = entry.hook;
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
    bool inside = false;
    int32_t x = 0;
    int32_t y = 0;
    if (s_Environment.getCursorClientPosition != nullptr && s_Environment.getCursorClientPosition(x, y))
    {
        const bool fullscreen = s_Environment.isWindowed != nullptr && !s_Environment.isWindowed();
        int32_t left = 0;
        int32_t top = 0;
        int32_t width = 0;
        int32_t height = 0;
        if (fullscreen)
        {
            if (s_Environment.getBlitRect != nullptr)
                s_Environment.getBlitRect(left, top, width, height);
        }
        else if (s_Environment.getScreenSize != nullptr)
        {
            s_Environment.getScreenSize(width, height);
        }
        inside = x >= left && x < left + width && y >= top && y < top + height;
    }
    if (s_Environment.setCursorInsideWindow != nullptr)
        s_Environment.setCursorInsideWindow(inside);
}

void SetPlayerLoopEnvironmentHooks(const PlayerLoopEnvironmentHooks& hooks)
{
    s_Environment = hooks;
}

const PlayerLoopEnvironmentHooks& GetPlayerLoopEnvironmentHooks()
{
    return s_Environment;
}
