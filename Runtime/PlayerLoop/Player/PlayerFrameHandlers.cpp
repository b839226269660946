/*
 * Supplies the per-frame steps of the core player loop as functions without arguments, which
 * RegisterCorePlayerLoopHooks writes into the slots of the hook table. A typical step tests its
 * guards, such as an active loop, play mode, batch mode or a present device, and then hands the
 * work to a manager, to a module's hook or to an environment hook. Optional hooks are tested for
 * null before use. Steps that depend on each other communicate through the player loop flags or,
 * for text input, through one static variable.
 */
#include "Runtime/PlayerLoop/Player/PlayerFrameHandlers.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Plugins/PluginEventQueue.h"
#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/Interfaces/ClusterRendererModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/VRModuleInterface.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/GUIEventManager.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/Player/DisplayRendering.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/PlayerLoopScriptHooks.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Web/WWW.h"

namespace
{
// The environment and the screen the handlers ask; their members may be
// null.
const PlayerLoopEnvironmentHooks& Env()
{
    return GetPlayerLoopEnvironmentHooks();
}

const ShellScreenHooks& Screen()
{
    return GetShellScreenHooks();
}

// The module steps the handlers run inside their guards.
const PlayerLoopHookTable& Table()
{
    return GetPlayerLoopHookTable();
}

// The renderer numbers of the two back ends whose vertical sync differs from
// the device's count.
const int32_t kRendererDirect3D9 = 1;
const int32_t kRendererDirect3D11 = 2;
// Upper limit for every rate GetEffectiveTargetFrameRate returns.
const float kMaximumFrameRate = 1000.0f;
// Stands in when the screen reports no refresh rate, or one of zero or less.
const int32_t kDefaultRefreshRate = 60;


// An unset hook is simply skipped, so a module that has not filled its entry needs no special case
// in the handlers.
void Call(PlayerLoopFunction hook)
{
    if (hook != nullptr)
        hook();
}

// Without the hook the count is 0, which makes TimeAndFramePacing use the target frame rate
// instead of vertical sync.
int32_t QualityVSyncCount()
{
    return Env().getQualityVSyncCount != nullptr ? Env().getQualityVSyncCount() : 0;
}

// The engine's empty function, written to orders 10, 18 and 37.
void EmptyFunction()
{
}

// Waits for the frame's turn and then advances the clock. Both early returns skip the wait, the
// previous-frame hook and the time update alike.
void TimeAndFramePacing()
{
    if (ClusterRendererModuleInterface* cluster = GetClusterRendererModuleInterface())
    {
        // With cluster synchronization on and the gate closed, time stands still for this pass.
        if (!cluster->IsFrameGateOpen() && !cluster->IsClusterSynchronizationOff())
            return;
    }
    TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    const int32_t vSyncCount = QualityVSyncCount();
    if (VRModuleInterface* vr = GetVRModuleInterface())
    {
        // Once a VR module exists, the comparison with the device's sync count is not made: either
        // the module paces the frames or this wait does.
        if (!vr->HandlesFramePacing())
            time->SyncToTargetFrameRate(GetEffectiveTargetFrameRate(vSyncCount), 2);
    }
    else if (vSyncCount == 0 || vSyncCount > GetDeviceVSyncCount())
    {
        // Waiting is needed when sync is off or the device cannot deliver the requested count.
        // With a quality count of 2, a device count of 1 and 60 Hz, the wait aims at 30 frames per
        // second; with 1 and 1, the device's own sync is enough and no wait happens.
        time->SyncToTargetFrameRate(GetEffectiveTargetFrameRate(vSyncCount), vSyncCount > 0 ? 1 : 0);
    }
    // Runs after the wait but before Update, so the hook still sees the time values of the
    // previous frame.
    Call(Table().previousFrameHook);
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
    // Temporary render textures left free for more than 15 frames go.
    GetRenderBufferManager().GarbageCollect(15);
    // Then the text module trims its cached text meshes.
    Call(Table().fontTextureRebuild);
}

void VRLateUpdate()
{
    Call(Table().vrLateUpdateHook);
}

void CanvasWillRender()
{
    RunCanvasWillRender();
}

// Off-screen cameras are prepared before on-screen ones, the same order in which RenderAllDisplays
// draws them.
void CanvasBeforeRender()
{
    Call(Table().prepareOffscreenCamerasHook);
    Call(Table().prepareOnscreenCamerasHook);
}

// The VR hook comes after the delayed calls, so it sees whatever they changed in this frame.
void DelayedCallsEndOfFrame()
{
    if (!IsPlayerLoopActive())
        return;
    DelayedCallsEndOfFrameHook();
    Call(Table().vrEndOfFrameHook);
}

void VRPostPresent()
{
    if (IsPlayerLoopActive())
        Call(Table().vrPostPresentHook);
}

void MemoryFrameMaintenance()
{
    GetMemoryManager().FrameMaintenance(false);
}

// Carries the text input state from InputSaveState to InputResetIfChanged within one frame.
bool s_TextFieldInputAtOrder52 = false;

// A missing query counts as a no, so the optional behaviour behind it stays off.
bool Ask(bool (*query)())
{
    return query != nullptr && query();
}

// The input steps on the manager of slot 1; nothing without one.
template<void (InputManager::*Step)()>
void OnInputManager()
{
    if (InputManager* input = GetInputManager())
        (input->*Step)();
}

bool TextFieldInput()
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetTextFieldInput();
}

// Called from two slots with 0 and 1, so the statistics are reset in the slot that fits the
// device's present timing and not in the other. Without a device the timing is -1 and neither call
// does anything.
void ResetFrameStatsAt(int32_t timing)
{
    if (GetDevicePresentTiming() == timing && IsGfxDevice())
        GetGfxDevice().ResetFrameStats();
}

// The current quality level's upload budget and ring size (2 ms and 4 MB
// without quality settings), handed to the texture layer, which runs the
// device's upload step with them.
void GfxUploadSettings()
{
    int32_t timeSlice = 2;
    int32_t bufferSize = 4;
    if (const QualitySettings* quality = GetQualitySettings())
    {
        // Both values come from the current quality level on every call, so a change of level
        // takes effect the next time this step runs.
        timeSlice = quality->GetCurrent().asyncUploadTimeSlice;
        bufferSize = quality->GetCurrent().asyncUploadBufferSize;
    }
    ApplyAsyncUploadSettings(timeSlice, bufferSize);
}

void MainThreadJobsDrain()
{
    if (BackgroundWorkerQueue* workers = GetBackgroundWorkerQueue())
        workers->ExecuteAll();
}

// Batch mode never renders displays through Render, so there is no frame of that kind to present.
void DeferredPresent()
{
    if (!IsBatchMode())
        PresentDeferredFrame();
}

void GfxFrameStatsResetEarly()
{
    ResetFrameStatsAt(0);
}

void WWWReleaseFinished()
{
    WWW::ReleaseFinishedDownloads();
}

void RendererScenePendingUpdates()
{
    if (IsPlayerLoopActive())
        Call(Table().rendererScenePendingHook);
}

void InputProcess()
{
    // The cast spells out the signature without arguments, which selects the right ProcessInput
    // even if the name is overloaded.
    if (IsPlayModeActiveThisFrame())
        OnInputManager<static_cast<void (InputManager::*)()>(&InputManager::ProcessInput)>();
}

void PluginEventQueueDispatch()
{
    if (PluginEventQueue* queue = GetPluginEventQueue())
        queue->Dispatch();
}

// Must run before the step that compares the value, InputResetIfChanged, or that step would judge
// by the previous frame's state.
void InputSaveState()
{
    s_TextFieldInputAtOrder52 = TextFieldInput();
}

void SendMouseEvents()
{
    // The query is asked each time, so scripts that start or stop using mouse events are picked up
    // without registering anything here.
    if (IsPlayModeActiveThisFrame() && Ask(Env().usesOnMouseEvents))
        Call(Env().sendMouseEvents);
}

void RenderTextureFrameUpdate()
{
    // The validity test follows the existence test because it calls into the device. A lost device
    // skips the update; recovery is left to EnsureDeviceReady during rendering.
    if (IsPlayerLoopActive() && IsGfxDevice() && GetGfxDevice().IsValidState())
        Call(Table().renderTextureFrameHook);
}

void UpdateAllRenderers()
{
    Call(Table().updateAllRenderersHook);
}

// Passing false leaves the device's frame open and unpresented. The PresentFrame step closes it
// with the same guards, so the two must be changed together.
void Render()
{
    if (IsPlayerLoopActive() && !IsBatchMode())
        RenderAllDisplays(false);
}

// Has the opposite batch mode test to Render, so at most one of the two does work in a frame.
void BatchModeRenderUpdate()
{
    if (IsPlayerLoopActive() && IsBatchMode())
        Call(Table().batchModeRenderHook);
}

void ScreenCapture()
{
    if (IsPlayerLoopActive())
        Call(Env().writePendingScreenshot);
}

void PresentFrame()
{
    if (IsPlayerLoopActive() && !IsBatchMode())
        EndAndPresentFrame();
}

void RendererSceneEndFrame()
{
    Call(Table().rendererSceneEndFrameHook);
}

// Does its work only when a pending screen change was really applied.
void ScreenManagerUpdate()
{
    if (!Ask(Env().applyPendingScreenChange))
        return;
    // A frame rendered before the change is no longer presented by the deferred step. The request
    // makes PresentAtFrameEnd show the next one at its own end, even on a device with timing 0.
    SetFramePendingPresent(false);
    SetPresentRequested(true);
}

void InputEndFrame()
{
    OnInputManager<&InputManager::InputEndFrame>();
}

// Events nobody took during the frame are dropped here, so they do not reach the next one.
void InputEventQueueEndFrame()
{
    GetInputEventQueue().Clear();
}

void PendingShaderObjects()
{
    Shader::ProcessUnsupportedShaders();
}

// Acts only when text input went from off to on since InputSaveState. If it was on already, or has
// been turned off, the axes keep their values.
void InputResetIfChanged()
{
    if (TextFieldInput() && !s_TextFieldInputAtOrder52)
        OnInputManager<&InputManager::ResetInputAxes>();
}

void GfxFrameStatsResetLate()
{
    ResetFrameStatsAt(1);
}
} // namespace

// Fills the core slots; calling it again writes the same pointers. Slots not named in the table
// keep what they hold.
void RegisterCorePlayerLoopHooks()
{
    struct CoreSlot
    {
        PlayerLoopSlot slot;
        PlayerLoopFunction hook;
    };
    // The order of the rows has no effect, since each function is stored under its own slot. One
    // function may serve several slots, as DelayedCallsAfterUpdateHook does after Update and after
    // LateUpdate.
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
        {PlayerLoopSlot::ScriptLateUpdate, &ScriptLateUpdateHook},
        {PlayerLoopSlot::VRLateUpdate, &VRLateUpdate},
        {PlayerLoopSlot::DelayedCallsAfterLateUpdate, &DelayedCallsAfterUpdateHook},
        {PlayerLoopSlot::CanvasWillRender, &CanvasWillRender},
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
    // Catches a row added or removed without adjusting the slot count. It compares numbers only,
    // so a slot listed twice in place of another would still compile.
    static_assert(sizeof(kCoreSlots) / sizeof(kCoreSlots[0]) == kCorePlayerLoopSlotCount);
    for (const CoreSlot& entry : kCoreSlots)
        GetPlayerLoopHookTable()[entry.slot] = entry.hook;
}

// Gives the rate to wait for, with -1 as the single value for no usable target. Under vertical
// sync the refresh rate is divided by the count, so 144 Hz and a count of 2 give 72; otherwise the
// configured target applies, and 5000 is cut to 1000.
float GetEffectiveTargetFrameRate(int32_t vSyncCount)
{
    float rate;
    if (vSyncCount > 0)
    {
        int32_t refresh = Screen().getScreenRefreshRate != nullptr ? Screen().getScreenRefreshRate() : 0;
        // Also covers the missing hook, which yields 0 above; this way a positive sync count
        // always leads to a positive rate.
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

// Reports how many refreshes the device really waits for, which TimeAndFramePacing compares with
// the quality setting. The renderer is the recorded one, so no device object is used here.
int32_t GetDeviceVSyncCount()
{
    const int32_t count = GetGraphicsCaps().vSyncCount;
    const int32_t renderer = GetRecordedGfxRenderer();
    const bool windowed = Screen().isWindowed == nullptr || Screen().isWindowed();
    const bool minimized = Screen().isMinimized != nullptr && Screen().isMinimized();
    // A window under Direct3D 9 waits for one refresh at most: a count of 2 becomes 1, while 0
    // stays 0. A missing hook counts as windowed.
    if (renderer == kRendererDirect3D9 && windowed)
        return count < 1 ? count : 1;
    // With 0 returned for a minimised window, any positive quality count exceeds it, so the loop
    // is slowed by the timed wait instead.
    if (renderer == kRendererDirect3D11 && minimized)
        return 0;
    return count;
}

// Tests the cursor against the visible picture and reports the result. If the position cannot be
// read, the answer is outside.
void UpdateCursorInsideWindow()
{
    bool inside = false;
    int32_t x = 0;
    int32_t y = 0;
    if (Env().getCursorClientPosition != nullptr && Env().getCursorClientPosition(x, y))
    {
        const bool fullscreen = Screen().isWindowed != nullptr && !Screen().isWindowed();
        int32_t left = 0;
        int32_t top = 0;
        int32_t width = 0;
        int32_t height = 0;
        if (fullscreen)
        {
            // In fullscreen the picture may cover only part of the screen, so its own rectangle is
            // used. Without this hook the rectangle stays empty and no position is inside.
            if (Screen().getBlitRect != nullptr)
                Screen().getBlitRect(left, top, width, height);
        }
        else
        {
            GetShellScreenSize(width, height);
        }
        // The right and bottom edges are excluded: with left 0 and width 800, x = 799 is inside
        // and x = 800 is not.
        inside = x >= left && x < left + width && y >= top && y < top + height;
    }
    // Reported on every call, also when the position is unknown, so an earlier true does not
    // linger.
    if (Env().setCursorInsideWindow != nullptr)
        Env().setCursorInsideWindow(inside);
}

