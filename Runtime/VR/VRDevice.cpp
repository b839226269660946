/*
 * Drives one VR runtime through two sets of callbacks: those of the definition and those of the
 * record that the definition's initialize call receives. Initialize installs the player-loop
 * hooks, and Activate creates the eye textures and sets m_Active, which gates most of the
 * per-frame work. In a frame, LateUpdate refreshes poses and selects the texture set, EndOfFrame
 * resolves the images into the runtime's set, and PostPresent advances frameIndex. Each step
 * reports to the runtime directly on the main thread, through graphics-device events, or both.
 * Runtime requests such as a pause, a restart or a new render scale are kept as flags and applied
 * at fixed points.
 */
#include "Runtime/VR/VRDevice.h"

#include <cmath>
#include <cstring>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
#include "Runtime/ObjectModel/Interfaces/AudioModuleInterface.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/CopyTexture.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/VR/VRDeviceManager.h"
#include "Runtime/VR/VREyeTextures.h"
#include "Runtime/VR/VRServices.h"
#include "Runtime/VR/VRSplashScreen.h"

namespace
{
// Set by PublishVRDevice independently of s_Hooked: a device can receive player-loop calls without
// being the published one, and the reverse.
VRDevice* s_Current = nullptr;
// The device whose Initialize wrote the player-loop hooks.
VRDevice* s_Hooked = nullptr;

constexpr uint32_t kClearAll = 1 | 2 | 4;
constexpr int32_t kLandscapeOrientation = 3;
constexpr int32_t kStereoPathInstancing = 2;
// The Direct3D 11 GPU wait: an event query polled every 0.5 ms, at most
// 2000 times.
constexpr int32_t kGpuPollLimit = 2000;
// 2000 polls of 0.0005 s limit the wait to about one second of requested sleep, so a GPU that does
// not answer cannot hold the graphics thread for good.
constexpr double kGpuPollInterval = 0.0005;

const VRPlayerServices& Services()
{
    return GetVRPlayerServices();
}

int32_t FloatBits(float value)
{
    return VRDevice::FloatBitsOf(value);
}

// Reads kVRNameLength bytes whatever the content, so `field` must be a fixed-size name field and
// not an arbitrary C string. The extra byte in `out` terminates a name that fills the whole field.
void CopyName(char (&out)[kVRNameLength + 1], const char* field)
{
    std::memcpy(out, field, kVRNameLength);
    out[kVRNameLength] = '\0';
}

// The hook table holds plain functions without an argument, so these free functions find their
// device through s_Hooked.
void HookPreUpdate()
{
    if (s_Hooked != nullptr)
        s_Hooked->PreUpdate();
}

void HookFixedUpdate()
{
    // Fixed steps are passed on only in frames with play mode active; the other four hooks do not
    // test it.
    if (s_Hooked != nullptr && IsPlayModeActiveThisFrame())
        s_Hooked->FixedUpdate();
}

void HookLateUpdate()
{
    if (s_Hooked != nullptr)
        s_Hooked->LateUpdate();
}

void HookEndOfFrame()
{
    if (s_Hooked != nullptr)
        s_Hooked->EndOfFrame();
}

void HookPostPresent()
{
    if (s_Hooked != nullptr)
        s_Hooked->PostPresent();
}

// Writes or clears the five slots together. The table is shared by all devices and the functions
// are the same for each, so what decides who gets the calls is s_Hooked, which the caller must
// update itself.
void WriteHooks(bool install)
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table[PlayerLoopSlot::VRPreUpdate] = install ? &HookPreUpdate : nullptr;
    table[PlayerLoopSlot::VRFixedUpdate] = install ? &HookFixedUpdate : nullptr;
    table.vrLateUpdateHook = install ? &HookLateUpdate : nullptr;
    table.vrEndOfFrameHook = install ? &HookEndOfFrame : nullptr;
    table.vrPostPresentHook = install ? &HookPostPresent : nullptr;
}

// A null identifier is stored as zero bytes, so that AudioDevicesChanged has a defined value to
// compare with when the runtime later names a device.
void CopyIdentifier(uint8_t (&out)[16], const uint8_t* identifier)
{
    if (identifier != nullptr)
        std::memcpy(out, identifier, sizeof(out));
    else
        std::memset(out, 0, sizeof(out));
}

void RequestOrientation(int32_t orientation)
{
    const VRPlayerServices& services = Services();
    const int32_t requested = services.getRequestedOrientation != nullptr ? services.getRequestedOrientation() : 0;
    const int32_t current = services.getOrientation != nullptr ? services.getOrientation() : 0;
    // Both values must match before the request is skipped. If landscape (3) was already requested
    // but the screen still reports 1, the request is made again. A missing getter counts as 0.
    if (requested == orientation && current == orientation)
        return;
    if (services.requestOrientation != nullptr)
        services.requestOrientation(orientation);
}
} // namespace

// Main-thread events carry an int32_t, so a float travels as its bit pattern and the receiver must
// reverse this: 1.0f becomes 0x3F800000, not 1. The memcpy avoids the undefined behaviour of
// reading a float through an int pointer.
int32_t VRDevice::FloatBitsOf(float value)
{
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

VRDevice* GetVRDevice()
{
    return s_Current;
}

// Changes the local pointer and the engine's module interface together so that both name the same
// device; null withdraws both.
void PublishVRDevice(VRDevice* device)
{
    s_Current = device;
    SetVRModuleInterface(device);
}

VRDevice::VRDevice(const VRDeviceDefinition& definition) : m_Definition(definition)
{
    // Callbacks in the record are tested against null before many of the calls below, so the
    // record has to be zero before the runtime's initialize fills in the ones it supports.
    std::memset(&m_Record, 0, sizeof(m_Record));
    CopyName(m_Name, m_Definition.name);
    const VRPlayerServices& services = Services();
    const int32_t requested = services.getRequestedOrientation != nullptr ? services.getRequestedOrientation() : 0;
    // Taken at construction because Initialize later asks for landscape; Shutdown gives this value
    // back. A requested orientation of 0 counts as none, and the current one is used instead.
    m_SavedOrientation =
        requested != 0 ? requested : (services.getOrientation != nullptr ? services.getOrientation() : 0);
}

VRDevice::~VRDevice()
{
    // The hooks go first, so the player loop cannot enter a device whose parts are being deleted.
    // If another device has since taken over s_Hooked, its hooks must stay.
    if (s_Hooked == this)
    {
        WriteHooks(false);
        s_Hooked = nullptr;
    }
    delete m_SplashScreen;
    delete m_EyeTextures;
    DeleteNodeTracker();
    // A replacement may already be published; only this device's own publication is withdrawn.
    if (s_Current == this)
        PublishVRDevice(nullptr);
}

// --- Events and fences ---

void VRDevice::SendMainEvent(int32_t event, int32_t data) const
{
    if (m_Record.onMainThreadEvent != nullptr)
        m_Record.onMainThreadEvent(event, data);
}

void VRDevice::SendMainEventFloat(int32_t event, float value) const
{
    SendMainEvent(event, FloatBits(value));
}

// The data should fit in 32 bits, since OnRenderThreadEvent narrows it before calling the runtime.
// With no graphics device the event is dropped.
void VRDevice::SendRenderEvent(int32_t event, intptr_t data) const
{
    if (IsGfxDevice())
        GetGfxDevice().IssueVREvent(event, data);
}

// The fence is inserted behind the commands already issued, so when it is reached a render event
// sent just before has been handled. Callers rely on that order: send the event, wait, then go on.
// The idle event goes out without a graphics device too, as there is then nothing to wait for.
void VRDevice::WaitForRenderThread() const
{
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        device.WaitOnCPUFence(device.InsertCPUFence());
    }
    SendMainEvent(kVRMainRenderThreadIdle, 0);
}

void VRDevice::ClearBackBuffer() const
{
    if (!IsGfxDevice())
        return;
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The back buffer has to be bound before the clear, which would otherwise hit whatever render
    // target is active.
    if (GetGfxDeviceHooks().setBackBufferActive != nullptr)
        GetGfxDeviceHooks().setBackBufferActive(0, 0);
    GetGfxDevice().Clear(kClearAll, black, 1.0f, 0);
}

// --- Life ---

bool VRDevice::Initialize(bool enabled)
{
    // A definition without an initialize callback counts as a success. On failure the method
    // returns before touching hooks, audio or orientation, so there is nothing to undo.
    if (m_Definition.initialize != nullptr && !m_Definition.initialize(&m_Record))
        return false;
    m_Enabled = enabled ? 1 : 0;
    // Must follow the initialize callback, which supplies the offset. An offset of 0 gives scale
    // 1.0, and 0.25 gives 1.25.
    SetRenderScale(1.0f + m_Record.renderScaleOffset);
    CreateNodeTracker();
    // Set before the hooks are written so that they find this device. A device hooked earlier
    // stops receiving the calls here.
    s_Hooked = this;
    WriteHooks(true);
    ApplyAudioDevices();
    RequestOrientation(kLandscapeOrientation);
    return true;
}

// Samples presence first and leaves early for a disabled or absent device. That is not a failure:
// SetEnabled, or UpdatePresence by way of a reload, brings the device up later.
void VRDevice::Activate()
{
    m_Present = m_Definition.isPresent != nullptr && m_Definition.isPresent() ? 1 : 0;
    m_ShowDeviceView = 1;
    m_Record.frameIndex = 0;
    if (!m_Enabled || !m_Present)
        return;
    // GetAdapterLuid sets m_UsesDefaultAdapter when it had no adapter to report. The warning
    // concerns a runtime that can name an adapter but had not done so when asked.
    if (m_Definition.getAdapterLuid != nullptr && m_UsesDefaultAdapter)
        ORVEX_WARNING("If your machine has multiple graphics adapters, Orvex may have created a WindowContext on the "
                      "wrong adapter. If you experience a black screen when playing, please restart the Editor.");
    SendRenderEvent(kVRRenderActivated, 0);
    // The runtime's graphics-thread side has to finish activating before refreshInfo updates the
    // record, whose sizes and flags CreateEyeTextures then reads.
    WaitForRenderThread();
    if (m_Record.refreshInfo != nullptr)
        m_Record.refreshInfo(&m_Record);
    const PlayerSettings* settings = GetPlayerSettings();
    // Set after refreshInfo, which may write to the record, and before CreateEyeTextures, which
    // picks the stereo mode from these flags. It needs both the player setting and hardware
    // instancing.
    if (settings != nullptr && settings->m_StereoRenderingPath == kStereoPathInstancing &&
        GetGraphicsCaps().supportsInstancing)
        m_Record.eyeTextureFlags |= 1u;
    SendMainEvent(kVRMainActivated, 0);
    ResetNodes();
    const bool eyeTextures = CreateEyeTextures();
    // Set even when the eye textures failed, because Deactivate sends its events only for an
    // active device. The runtime has already been told of the activation and must also be told
    // that it ended.
    m_Active = 1;
    if (!eyeTextures)
        Deactivate();
}

void VRDevice::Deactivate()
{
    // Released outside the test below, so textures left over on an inactive device go as well.
    ReleaseEyeTextures();
    if (IsGfxDevice() && m_Active)
    {
        SendRenderEvent(kVRRenderDeactivated, 0);
        WaitForRenderThread();
        SendMainEvent(kVRMainDeactivated, 0);
        m_Active = 0;
        ResetNodes();
        // Goes over the cameras found by type, without checking whether they rendered in stereo.
        dynamic_array<Object*> cameras(kMemTempAlloc);
        Object::FindObjectsOfType(Camera::GetTypeStatic(), cameras);
        for (Object* camera : cameras)
            static_cast<Camera*>(camera)->RestoreFieldOfView();
    }
    // Lifts a suspension made by HandlePauseRequests; otherwise the next activation would start
    // with stereo rendering still held back.
    m_StereoRenderingAllowed = 1;
}

void VRDevice::DeactivateIfActive()
{
    if (m_Active)
        Deactivate();
}

void VRDevice::SetEnabled(bool on)
{
    if ((m_Enabled != 0) == on)
        return;
    // Written before the call because Activate returns early while m_Enabled is 0.
    m_Enabled = on ? 1 : 0;
    if (on)
        Activate();
    else
        Deactivate();
}

// Tears down in dependency order: hooks, splash screen, eye textures, then the runtime's
// graphics-thread side, and its main-thread side last. The wait before kVRMainShutdown keeps the
// runtime from closing while render events are still queued.
void VRDevice::Shutdown()
{
    if (s_Hooked == this)
    {
        WriteHooks(false);
        s_Hooked = nullptr;
    }
    delete m_SplashScreen;
    m_SplashScreen = nullptr;
    Deactivate();
    if (IsGfxDevice())
    {
        // Runs after Deactivate has released the eye textures and before the runtime hears of the
        // shutdown, so pooled buffers do not linger past it.
        GetRenderBufferManager().GarbageCollect(0);
        if (m_Record.onRenderThreadEvent != nullptr)
            SendRenderEvent(kVRRenderShutdown, 0);
        WaitForRenderThread();
    }
    SendMainEvent(kVRMainShutdown, 0);
    RequestOrientation(m_SavedOrientation);
    if (AudioModuleInterface* audio = GetAudioModuleInterface())
        audio->SetOutputDevice(nullptr);
    DeleteNodeTracker();
}

void VRDevice::UpdatePresence()
{
    // A restart is a full off and on cycle. Activate samples presence again, so the comparison
    // below works with a fresh m_Present.
    if (m_Record.needsRestart != nullptr && m_Record.needsRestart())
    {
        Deactivate();
        Activate();
    }
    const uint8_t present = m_Definition.isPresent != nullptr && m_Definition.isPresent() ? 1 : 0;
    if (present != m_Present)
    {
        m_Present = present;
        // Clearing the name makes GetDeviceModel return an empty string while no headset is there.
        if (!present)
            std::memset(m_Record.model, 0, sizeof(m_Record.model));
        else if (m_Record.refreshInfo != nullptr)
            m_Record.refreshInfo(&m_Record);
    }
    if (!present)
    {
        if (m_Active)
            Deactivate();
        // Remembered only for an enabled device. Example: the headset is unplugged, so the device
        // deactivates and the flag becomes 1; when it is plugged in again, the code below loads
        // the device by name once and clears the flag.
        if (m_Enabled)
            m_ReloadOnReturn = 1;
        return;
    }
    if (m_ReloadOnReturn)
    {
        m_ReloadOnReturn = 0;
        dynamic_array<CoreString> names(kMemVR);
        names.push_back(CoreString(m_Name));
        // Keep this last. The flag is already cleared and the name copied, and no member is used
        // after the call, which matters if loading replaces this device.
        VRDeviceManager::LoadDeviceByName(names, m_Enabled != 0);
    }
}

// --- Pause ---

void VRDevice::HandlePauseRequests()
{
    // The shouldPause call below has no null test of its own and relies on this check, as does the
    // one in CanChangePauseState.
    if (!KeepsRunningInBackground())
        return;
    const VRPlayerServices& services = Services();
    // While a splash screen exists the wish counts as false, so the runtime cannot pause the
    // player during the splash.
    const bool wish = m_SplashScreen == nullptr && m_Record.shouldPause();
    const bool background = services.isRunInBackground != nullptr && services.isRunInBackground();
    // Two ways to honour the wish. A player that runs in the background keeps running and only
    // gives up its stereo output; otherwise the whole player is paused. pauseWhileInBackground
    // forces the second way.
    if (background && !m_Record.pauseWhileInBackground)
    {
        // m_StereoRenderingAllowed holds the state, so textures are released or created only when
        // the wish changes, not on each call.
        if (wish && m_StereoRenderingAllowed)
        {
            ClearBackBuffer();
            m_StereoRenderingAllowed = 0;
            ReleaseEyeTextures();
        }
        else if (!wish && !m_StereoRenderingAllowed)
        {
            CreateEyeTextures();
            m_StereoRenderingAllowed = 1;
        }
        return;
    }
    // m_PausedByDevice marks a pause that came from the runtime. Only such a pause is lifted
    // below, so one made by the user or the application stays.
    if (!m_PausedByDevice && wish)
    {
        m_PausedByDevice = 1;
        if (services.setPlayerPaused != nullptr)
            services.setPlayerPaused(1, true);
    }
    if (!m_PausedByDevice)
        return;
    if (wish)
    {
        // The runtime may do its own waiting here; without that callback a sleep of 0.1 s keeps a
        // paused player from spinning.
        if (m_Record.whilePaused != nullptr)
            m_Record.whilePaused();
        else
            ThreadSleep(0.1);
        return;
    }
    if (services.setPlayerPaused != nullptr)
        services.setPlayerPaused(0, true);
    m_PausedByDevice = 0;
}

// Refuses just one change: resuming (state 0) from a pause the runtime asked for, while it still
// wants it and no splash screen exists.
bool VRDevice::CanChangePauseState(int32_t state)
{
    if (!KeepsRunningInBackground() || !m_PausedByDevice || state != 0 || m_SplashScreen != nullptr)
        return true;
    return !m_Record.shouldPause();
}

void VRDevice::SetPaused(bool paused)
{
    if (!m_Active)
        return;
    // On resume the graphics device may have been lost, so recovery is tried before the runtime
    // hears of the change. If it fails, the error is logged and the events are still sent.
    if (!paused && IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        if (!device.IsValidState() && !device.HandleInvalidState())
            ORVEX_ERROR("Could not recreate VR window because GfxDevice is in an invalid state (device lost)");
    }
    SendMainEvent(kVRMainPauseChanged, paused ? 1 : 0);
    SendRenderEvent(kVRRenderPauseChanged, paused ? 1 : 0);
}

// --- Frame ---

void VRDevice::PreUpdate()
{
    // An inactive device that has a node tracker still passes, so tracking goes on, and the
    // runtime receives this event, without stereo rendering.
    if (!m_Active && m_NodeTracker == nullptr)
        return;
    SendMainEvent(kVRMainPreUpdate, static_cast<int32_t>(m_Record.frameIndex));
    PollTrackedNodes(true);
    UpdateCameraNodes();
    // The runtime's preferred audio devices can change while it runs, so they are compared on each
    // update.
    if (m_Active && AudioDevicesChanged())
        ApplyAudioDevices();
}

void VRDevice::FixedUpdate()
{
    if (m_Active)
        SendMainEvent(kVRMainFixedUpdate, 0);
}

void VRDevice::LateUpdate()
{
    if (!m_Active)
        return;
    // Requested by SetShowDeviceView. Clearing once removes the last device view, which would
    // otherwise stay in the window after the view is turned off.
    if (m_ClearBackBuffer)
    {
        ClearBackBuffer();
        m_ClearBackBuffer = 0;
    }
    // Mode 2 waits here for the fence PostPresent inserted in the previous frame, which lets the
    // two threads overlap but keeps the main thread from running further ahead. Mode 1 waits in
    // EndOfFrame instead. The idle event is sent even if no fence was pending.
    if (m_Record.fenceMode == 2)
    {
        if (m_PresentFencePending && IsGfxDevice())
            GetGfxDevice().WaitOnCPUFence(m_PresentFence);
        m_PresentFencePending = false;
        SendMainEvent(kVRMainRenderThreadIdle, 0);
    }
    const int32_t frame = static_cast<int32_t>(m_Record.frameIndex);
    SendRenderEvent(kVRRenderLateUpdate, frame);
    SendMainEvent(kVRMainLateUpdate, frame);
    // Second poll of the frame, after PreUpdate's, so the cameras render with newer poses than the
    // ones scripts saw.
    PollTrackedNodes(false);
    UpdateCameraNodes();
    // Size changes are collected in the flag and applied here, before SelectSets picks this
    // frame's textures. While stereo is suspended the flag is simply cleared: the textures are
    // gone, and CreateEyeTextures uses the current scale when rendering resumes.
    if (m_EyeTexturesDirty)
    {
        if (m_StereoRenderingAllowed)
        {
            ReleaseEyeTextures();
            if (!CreateEyeTextures())
                Deactivate();
        }
        m_EyeTexturesDirty = 0;
    }
    if (m_EyeTextures != nullptr)
        m_EyeTextures->SelectSets(m_Record.frameIndex);
    SendMainEvent(kVRMainLateUpdateDone, 0);
}

void VRDevice::BeginCameraRender(Camera&, bool singleCulling)
{
    if (m_Active)
        SendMainEvent(kVRMainBeginCameraRender, singleCulling ? 1 : 0);
}

void VRDevice::EndEyeRender(Camera&, int32_t eye)
{
    if (!m_Active)
        return;
    // With -1 DrawOcclusionMesh does nothing, so no mesh is drawn outside an eye's rendering.
    m_ActiveEye = -1;
    if (IsGfxDevice())
    {
        GetGfxDevice().SetStereoActiveEye(0);
        GetGfxDevice().SetStereoEyeIndexFlag(false);
    }
    SendRenderEvent(kVRRenderEndEyeRender, eye);
}

void VRDevice::EndCameraRender(Camera& camera)
{
    if (!m_Active)
        return;
    // A camera that renders one eye for both: the right eye gets the left
    // eye's image.
    const VREyeTextureSet* set = m_EyeTextures != nullptr ? m_EyeTextures->GetRenderSet() : nullptr;
    if (camera.GetSettings().stereoMirrorMode && set != nullptr && set->textures[0] != nullptr &&
        set->textures[1] != nullptr)
    {
        Material* material = GetBlitCopyMaterial(false);
        ShadingContext* context = ShadingContext::GetGlobal();
        if (material != nullptr && context != nullptr)
            BlitWithMaterial(*context, set->textures[0], set->textures[1], *material, -1, kBlitBindTarget, -1,
                             Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
        // Sent even when the copy was skipped: no pass of its own ran for the right eye in this
        // mode, but the runtime still has to see that eye end.
        EndEyeRender(camera, 1);
    }
    if (!m_ShowDeviceView || m_Record.deviceViewMode == 0)
        return;
    Rectf source(0.0f, 0.0f, 1.0f, 1.0f);
    if (m_Record.hasDeviceViewRect)
        source = Rectf(m_Record.deviceViewRect[0], m_Record.deviceViewRect[1], m_Record.deviceViewRect[2],
                       m_Record.deviceViewRect[3]);
    DrawDeviceView(source);
}

// Crops `source` (in the texture's units) so that it keeps the aspect of
// `target` (in the window's), both centred, then scales it by the render
// viewport scale.
Rectf VRDevice::FitDeviceViewSource(Rectf source, const Rectf& target, float sourceWidth, float sourceHeight,
                                    float windowWidth, float windowHeight) const
{
    // Example: a square source shown whole in a 1920 x 1080 window has aspects 1 and 1.778, so a =
    // 0.5625. The height shrinks to 0.5625 and y moves to 0.21875, which cuts equal strips from
    // top and bottom. With a = 2 the width would halve and x become 0.25.
    const float sourceAspect = (sourceWidth * source.width) / (sourceHeight * source.height);
    const float targetAspect = (windowWidth * target.width) / (windowHeight * target.height);
    const float a = sourceAspect / targetAspect;
    // A side of zero makes the ratio infinite or not a number; the source then stays uncropped.
    if (std::isfinite(a) && a > 1.0f)
    {
        const float width = source.width / a;
        source.x += (source.width - width) * 0.5f;
        source.width = width;
    }
    else if (std::isfinite(a) && a > 0.0f)
    {
        const float height = source.height * a;
        source.y += (source.height - height) * 0.5f;
        source.height = height;
    }
    // Offset and size are both scaled because only that part of the texture was rendered. At 0.5
    // the example's y of 0.21875 becomes 0.109375 and its height 0.28125.
    const float v = m_RenderViewportScale;
    return Rectf(source.x * v, source.y * v, source.width * v, source.height * v);
}

// The engine's render set copied into the runtime's set of another mode.
void VRDevice::ResolveEyeTextures()
{
    if (m_EyeTextures == nullptr || !m_EyeTextures->UsesResolve())
        return;
    const VREyeTextureSet* from = m_EyeTextures->GetRenderSet();
    const VREyeTextureSet* to = m_EyeTextures->GetRuntimeSet();
    if (from == nullptr || to == nullptr || to->mode == kVRStereoNone || from->textures[0] == nullptr ||
        to->textures[0] == nullptr)
        return;
    // The pair of modes selects the method. If both or neither are double-wide, images match one
    // to one and are copied directly; from double-wide to array, each half is copied into a slice.
    // The remaining pairs need a material blit.
    const int32_t s = from->mode, t = to->mode;
    RenderTexture* source = from->textures[0];
    if ((s == kVRStereoDoubleWide) == (t == kVRStereoDoubleWide))
    {
        const int32_t eyes = s == kVRStereoDoubleWide ? 1 : 2;
        for (int32_t eye = 0; eye < eyes; ++eye)
        {
            // An array keeps both eyes in texture 0 as slices, and per-eye mode has a texture for
            // each. From array to per-eye, eye 1 is thus slice 1 of texture 0 copied to slice 0 of
            // texture 1.
            RenderTexture* src = s == kVRStereoArray ? from->textures[0] : from->textures[eye];
            RenderTexture* dst = t == kVRStereoArray ? to->textures[0] : to->textures[eye];
            if (src == nullptr || dst == nullptr)
                continue;
            CopyTextureRegion(src, s == kVRStereoArray ? eye : 0, 0, 0, 0, src->GetWidth(), src->GetHeight(), dst,
                              t == kVRStereoArray ? eye : 0, 0, 0, 0);
        }
        return;
    }
    if (s == kVRStereoDoubleWide && t == kVRStereoArray)
    {
        // For a source 2048 wide, columns 0 to 1023 go to slice 0 and 1024 to 2047 to slice 1.
        const int32_t half = source->GetWidth() / 2;
        CopyTextureRegion(source, 0, 0, 0, 0, half, source->GetHeight(), to->textures[0], 0, 0, 0, 0);
        CopyTextureRegion(source, 0, 0, half, 0, half, source->GetHeight(), to->textures[0], 1, 0, 0, 0);
        return;
    }
    Material* material = GetBlitCopyMaterial(s == kVRStereoArray);
    ShadingContext* context = ShadingContext::GetGlobal();
    if (material == nullptr || context == nullptr)
        return;
    if (s == kVRStereoDoubleWide && t == kVRStereoPerEye)
    {
        // Each eye samples a span half the texture wide, while the right eye's start follows the
        // viewport scale. At scale 0.8 the left eye samples u from 0 to 0.5 and the right from 0.4
        // to 0.9.
        for (int32_t eye = 0; eye < 2; ++eye)
            if (to->textures[eye] != nullptr)
                BlitWithMaterial(*context, source, to->textures[eye], *material, -1, kBlitBindTarget, -1,
                                 Vector2f(0.5f, 1.0f), Vector2f(eye * 0.5f * m_RenderViewportScale, 0.0f));
        return;
    }
    // Per-eye or array images side by side into the runtime's double-wide
    // texture, flipped when the source is stored upside down.
    RenderTexture* target = to->textures[0];
    // Bound once for both eyes: the blits below pass no target and differ by viewport alone, so
    // the second does not disturb the first.
    RenderTexture::SetActive(target);
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        RenderTexture* eyeTexture = s == kVRStereoArray ? from->textures[0] : from->textures[eye];
        if (eyeTexture == nullptr)
            continue;
        // For a target 2000 wide, eye 0 gets x 0 to 1000 and eye 1 gets 1000 to 2000.
        GetGfxDevice().SetViewport(
            Rectf(eye * 0.5f * target->GetWidth(), 0.0f, 0.5f * target->GetWidth(), float(target->GetHeight())));
        // Scale -1 with offset 1 samples at 1 - v, which turns the image over and stays within
        // 0..1.
        const bool flip = eyeTexture->GetTexelSizeY() < 0.0f;
        BlitWithMaterial(*context, eyeTexture, nullptr, *material, -1, kBlitBindMainTex, -1,
                         Vector2f(1.0f, flip ? -1.0f : 1.0f), Vector2f(0.0f, flip ? 1.0f : 0.0f));
    }
}

void VRDevice::DrawDeviceView(const Rectf& source)
{
    const VREyeTextureSet* set = m_EyeTextures != nullptr ? m_EyeTextures->GetRenderSet() : nullptr;
    // Mode 4 draws nothing here; mode 0 has already been stopped in EndCameraRender.
    if (set == nullptr || set->textures[0] == nullptr || !IsGfxDevice() || m_Record.deviceViewMode == 4)
        return;
    int32_t width = 0, height = 0;
    if (Services().getScreenSize != nullptr)
        Services().getScreenSize(width, height);
    Material* material = GetBlitCopyMaterial(set->mode == kVRStereoArray);
    ShadingContext* context = ShadingContext::GetGlobal();
    if (width <= 0 || height <= 0 || material == nullptr || context == nullptr)
        return;
    const bool doubleWide = set->mode == kVRStereoDoubleWide;
    // A double-wide texture holds two eyes side by side, so its full width is twice the eye width.
    // FitDeviceViewSource needs the full size because its source rectangle is in texture units.
    const float eyeWidth = float(m_Record.eyeTextureWidth) * (doubleWide ? 2.0f : 1.0f);
    const float eyeHeight = float(m_Record.eyeTextureHeight);
    struct Draw
    {
        RenderTexture* texture;
        Rectf source, target;
    };
    Draw draws[2];
    int32_t count = 0;
    // Mode 1 shows the left eye, 2 the right and 3 both. Another value leaves `count` at 0, and
    // nothing is drawn.
    const int32_t mode = m_Record.deviceViewMode;
    if (mode == 1 || mode == 2)
    {
        Rectf eye = source;
        if (doubleWide)
        {
            // Maps a rectangle within one eye to its half of the texture: x 0.1 and width 0.8
            // become x 0.55 and width 0.4 for the right eye.
            eye.x = eye.x * 0.5f + (mode == 2 ? 0.5f : 0.0f);
            eye.width *= 0.5f;
        }
        // Falls back to texture 0 when the set has no separate right-eye texture.
        RenderTexture* texture = set->textures[mode == 2 && !doubleWide && set->textures[1] != nullptr ? 1 : 0];
        const Rectf whole(0.0f, 0.0f, 1.0f, 1.0f);
        draws[count++] = {texture, FitDeviceViewSource(eye, whole, eyeWidth, eyeHeight, float(width), float(height)),
                          whole};
    }
    else if (mode == 3 && doubleWide)
        draws[count++] = {set->textures[0], source, Rectf(0.0f, 0.0f, 1.0f, 1.0f)};
    else if (mode == 3)
    {
        // Each eye is cropped for its own half of the window, so in a 1920 x 1080 window the
        // aspect aimed at is 960 x 1080.
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            const Rectf half(eye * 0.5f, 0.0f, 0.5f, 1.0f);
            RenderTexture* texture = set->textures[eye] != nullptr ? set->textures[eye] : set->textures[0];
            draws[count++] = {
                texture, FitDeviceViewSource(source, half, eyeWidth, eyeHeight, float(width), float(height)), half};
        }
    }
    GfxDevice& device = GetGfxDevice();
    // The blits below name no target and draw into whatever is active, so the window has to be
    // made active first.
    RenderTexture::SetActive(nullptr);
    const bool swapV = (m_Record.eyeTextureFlags & 2u) != 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const Draw& draw = draws[i];
        device.SetViewport(Rectf(draw.target.x * width, draw.target.y * height, draw.target.width * width,
                                 draw.target.height * height));
        Vector2f scale(draw.source.width, draw.source.height);
        Vector2f offset(draw.source.x, draw.source.y);
        if (swapV)
        {
            // Starts at the far edge and walks back: offset 0.2 with height 0.5 becomes offset 0.7
            // with scale -0.5, which covers the same strip upside down.
            offset.y += scale.y;
            scale.y = -scale.y;
        }
        BlitWithMaterial(*context, draw.texture, nullptr, *material, -1, kBlitBindMainTex, -1, scale, offset);
    }
}

void VRDevice::EndOfFrame()
{
    if (!m_Active)
        return;
    // Must come before the events, so that the runtime's own textures hold the finished image when
    // it handles the end of the frame.
    ResolveEyeTextures();
    const int32_t frame = static_cast<int32_t>(m_Record.frameIndex);
    SendRenderEvent(kVRRenderEndOfFrame, frame);
    // Mode 1 waits for the graphics thread here in each frame, giving up overlap so that
    // kVRMainEndOfFrame arrives after the render event was handled.
    if (m_Record.fenceMode == 1)
        WaitForRenderThread();
    SendMainEvent(kVRMainEndOfFrame, frame);
    // Allows SetRenderViewportScale again, which refuses changes while this is 0.
    m_CamerasFinished = 1;
}

void VRDevice::PostPresent()
{
    if (!m_Active)
        return;
    const int32_t frame = static_cast<int32_t>(m_Record.frameIndex);
    SendRenderEvent(kVRRenderPostPresent, frame);
    SendMainEvent(kVRMainPostPresent, frame);
    if (m_Record.fenceMode == 2 && IsGfxDevice())
    {
        // Inserted after the post-present event so that it covers that event too; the next
        // LateUpdate waits on it.
        m_PresentFence = GetGfxDevice().InsertCPUFence();
        m_PresentFencePending = true;
    }
    // Advanced last, so both events above carry the index of the frame just presented and the next
    // PreUpdate already sees the new one.
    m_Record.frameIndex += 1;
}

// --- Graphics thread ---

void VRDevice::FlushGpu(bool waitForCompletion) const
{
    // Works on the real device because it runs on the graphics thread, inside OnRenderThreadEvent.
    GfxDevice& real = GetRealGfxDevice();
    const int32_t renderer = real.GetRenderer();
    if (renderer == kGfxRendererD3D11)
    {
        d3d11::DeviceContext* context = GetD3D11Globals().context;
        d3d11::Device* device = GetD3D11Device();
        if (context == nullptr)
            return;
        // Pushes the queued commands to the GPU. Without waitForCompletion that is all that
        // happens.
        context->Flush();
        if (!waitForCompletion || device == nullptr)
            return;
        d3d11::QueryDesc desc;
        desc.query = d3d11::kQueryEvent;
        d3d11::Query* query = nullptr;
        if (!d3d11::Succeeded(device->CreateQuery(&desc, &query)) || query == nullptr)
            return;
        // An event query has no begin: End marks a point in the command stream, and the query is
        // signalled once the GPU has finished everything before it.
        context->End(query);
        for (int32_t poll = 0; poll < kGpuPollLimit; ++poll)
        {
            // kStatusFalse means not finished yet. Any other result, errors included, ends the
            // loop, so a lost device does not use up all the polls.
            if (context->GetData(query, nullptr, 0, 0) != d3d11::kStatusFalse)
                break;
            ThreadSleep(kGpuPollInterval);
        }
        query->Release();
    }
    else if (renderer == kGfxRendererD3D12 || renderer == kGfxRendererVulkan)
    {
        if (waitForCompletion)
            real.FinishRendering();
        else
            real.Flush();
    }
}

intptr_t VRDevice::OnRenderThreadEvent(int32_t event, intptr_t data)
{
    GfxDevice& real = GetRealGfxDevice();
    real.BeforePluginEvent();
    // Flushes come before the runtime's callback, so it sees the event with the GPU work finished
    // or at least submitted. Mode 1 waits at the end of the frame and flushes after present; mode
    // 2 only flushes after present.
    if (event == kVRRenderEndOfFrame && m_Record.gpuFlushMode == 1)
        FlushGpu(true);
    else if (event == kVRRenderPostPresent && (m_Record.gpuFlushMode == 1 || m_Record.gpuFlushMode == 2))
        FlushGpu(false);
    intptr_t result = 0;
    if (m_Record.onRenderThreadEvent != nullptr)
        result = m_Record.onRenderThreadEvent(event, static_cast<int32_t>(data));
    // Pairs with BeforePluginEvent above; the flush and the runtime's callback must both stay
    // between the two calls.
    real.AfterPluginEvent();
    return result;
}

// --- Adapter, audio, view ---

const uint64_t* VRDevice::GetAdapterLuid()
{
    const uint64_t* luid = m_Definition.getAdapterLuid != nullptr ? m_Definition.getAdapterLuid() : nullptr;
    // Read later by Activate for its warning. A definition without the callback counts as using
    // the default adapter as well.
    m_UsesDefaultAdapter = luid == nullptr ? 1 : 0;
    return luid;
}

void VRDevice::ApplyAudioDevices()
{
    AudioModuleInterface* audio = GetAudioModuleInterface();
    if (audio == nullptr || audio->IsAudioDisabled())
        return;
    if (m_Definition.getAudioOutputDeviceId != nullptr)
    {
        const uint8_t* output = m_Definition.getAudioOutputDeviceId();
        // The identifier is stored only on success. After a failure AudioDevicesChanged still sees
        // a difference, if the new one differs from the stored, and a later PreUpdate tries again.
        if (audio->SetOutputDevice(output))
            CopyIdentifier(m_AudioOutputId, output);
        else
            ORVEX_WARNING("VR: Error setting active audio output driver.  Falling back to default.");
    }
    if (m_Definition.getAudioInputDeviceId != nullptr)
    {
        const uint8_t* input = m_Definition.getAudioInputDeviceId();
        audio->SetPreferredRecordDevice(input);
        CopyIdentifier(m_AudioInputId, input);
    }
}

bool VRDevice::AudioDevicesChanged()
{
    // Changes are followed only for a runtime that has both callbacks; with one of them, the
    // device set during Initialize stays.
    if (m_Definition.getAudioOutputDeviceId == nullptr || m_Definition.getAudioInputDeviceId == nullptr)
        return false;
    const uint8_t* output = m_Definition.getAudioOutputDeviceId();
    const uint8_t* input = m_Definition.getAudioInputDeviceId();
    // Null means the runtime has no preference at the moment and does not count as a change.
    return (output != nullptr && std::memcmp(output, m_AudioOutputId, sizeof(m_AudioOutputId)) != 0) ||
           (input != nullptr && std::memcmp(input, m_AudioInputId, sizeof(m_AudioInputId)) != 0);
}

void VRDevice::SetShowDeviceView(bool on)
{
    if ((m_ShowDeviceView != 0) == on)
        return;
    m_ShowDeviceView = on ? 1 : 0;
    // The clear itself waits for the next LateUpdate of an active device, even if the view is
    // switched while the device is inactive.
    m_ClearBackBuffer = 1;
    if (m_Active)
        SendMainEvent(kVRMainShowDeviceViewChanged, on ? 1 : 0);
}

void VRDevice::Recenter()
{
    if (m_Active)
        SendMainEvent(kVRMainRecenter, 0);
}

void VRDevice::SetRenderScale(float scale)
{
    // A scale that is not a number (or infinite) sizes nothing: ignored.
    if (!std::isfinite(scale) || std::fabs(m_RenderScale - scale) <= 1e-6f)
        return;
    // An estimate of 0 means the textures would not fit, and the old scale stays. Without a
    // texture manager there is nothing to ask, so the scale is accepted and applied when the
    // textures are created.
    if (m_EyeTextures != nullptr && m_EyeTextures->EstimateAtScale(scale) == 0)
    {
        ORVEX_WARNING("The Requested Render Scale: %f, is too large. Not enough memory to allocate Eye Textures. "
                      "VRSettings.renderScale reverted to %f.",
                      scale, m_RenderScale);
        return;
    }
    m_RenderScale = scale;
    if (m_Active)
    {
        SendMainEventFloat(kVRMainRenderScaleChanged, scale);
        // The textures may be in use by the current frame, so LateUpdate rebuilds them.
        m_EyeTexturesDirty = 1;
    }
}

void VRDevice::SetRenderViewportScale(float scale)
{
    // All cameras and both eyes of a frame have to use the same scale, so a change in the middle
    // of rendering is refused.
    if (!m_CamerasFinished)
    {
        ORVEX_ERROR("Cannot change renderViewportScale while cameras are rendering!");
        return;
    }
    // 1.5 becomes 1 and -0.2 becomes 0. A value that is not a number passes both comparisons
    // unchanged but fails the difference test below, so it is not stored.
    const float clamped = scale < 0.0f ? 0.0f : (scale > 1.0f ? 1.0f : scale);
    if (std::fabs(m_RenderViewportScale - clamped) > 1e-6f)
        m_RenderViewportScale = clamped;
}

const char* VRDevice::GetDeviceModel()
{
    // Copied on each call because the model field need not be terminated and refreshInfo can
    // change it. The returned pointer is to a member, so the next call overwrites the text.
    CopyName(m_Model, m_Record.model);
    return m_Model;
}

VRDeviceStatsRef VRDevice::GetStatsProvider() const
{
    VRDeviceStatsRef stats;
    // Points into the live record, so the reference must not outlive this device.
    if (m_Active)
        stats.record = &m_Record;
    return stats;
}

int32_t VRDevice::GetTrackingSpaceType() const
{
    return m_Record.getTrackingSpaceType != nullptr ? m_Record.getTrackingSpaceType() : 0;
}

bool VRDevice::SetTrackingSpaceType(int32_t type)
{
    return m_Record.setTrackingSpaceType != nullptr && m_Record.setTrackingSpaceType(type);
}

// --- Splash screen ---

void VRDevice::SetSplashScreenFactory(VRSplashScreenFactory factory, void* argument)
{
    m_SplashFactory = factory;
    m_SplashFactoryArgument = argument;
}

// Tells from the player settings whether a splash screen is wanted, not whether one is running;
// m_SplashScreen shows the latter.
bool VRDevice::IsSplashScreenActive()
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return false;
    return settings->m_SplashScreen.m_ShowOrvexSplashScreen ||
           settings->m_SplashScreen.m_VirtualRealitySplashScreen.Resolve() != nullptr;
}

void VRDevice::StartSplashScreen()
{
    if (m_SplashScreen != nullptr)
        return;
    // The device owns the result in both cases and frees it with delete, so a factory must return
    // an object made with new.
    if (m_SplashFactory != nullptr)
        m_SplashScreen = m_SplashFactory(m_SplashFactoryArgument);
    else
        m_SplashScreen = new VRSplashScreen(DefaultVRSplashParameters(m_Definition.splashFollowsHead != 0));
}

void VRDevice::DestroyFinishedSplashScreen()
{
    // Update returns false once the splash is over. Setting the pointer to null also lets
    // HandlePauseRequests listen to the runtime again.
    if (m_SplashScreen != nullptr && !m_SplashScreen->Update())
    {
        delete m_SplashScreen;
        m_SplashScreen = nullptr;
    }
}

bool VRDevice::ShowSplashLayer(void* texture, const float position[3], const float size[3])
{
    return m_Active && m_Record.showSplashLayer != nullptr && m_Record.showSplashLayer(texture, position, size);
}

void VRDevice::HideSplashLayer()
{
    if (m_Active && m_Record.hideSplashLayer != nullptr)
        m_Record.hideSplashLayer();
}

// --- Eye textures ---

bool VRDevice::CreateEyeTextures()
{
    const int32_t requested = VRRequestedStereoMode(GetVRSinglePassStereoMode(), m_Record.eyeTextureFlags);
    const PlayerSettings* settings = GetPlayerSettings();
    const bool linear = settings != nullptr && settings->m_ActiveColorSpace == 1;
    // A runtime without texture sets is no failure: true keeps Activate from shutting the device
    // down again.
    if (m_Record.eyeTextureSetCount <= 0)
        return true;
    // If either side is missing both are replaced: a 1920 x 1080 window gives 960 x 1080 for each
    // eye. The values are written to the record, so later calls use them without asking for the
    // screen size again.
    if (m_Record.eyeTextureWidth == 0 || m_Record.eyeTextureHeight == 0)
    {
        int32_t width = 0, height = 0;
        if (Services().getScreenSize != nullptr)
            Services().getScreenSize(width, height);
        m_Record.eyeTextureWidth = width / 2;
        m_Record.eyeTextureHeight = height;
    }
    if (m_EyeTextures == nullptr)
        m_EyeTextures = new VREyeTextureManager();
    VREyeTextureManager::Settings copied;
    copied.stereoModes = m_Record.stereoModes;
    copied.eyeTextureWidth = m_Record.eyeTextureWidth;
    copied.eyeTextureHeight = m_Record.eyeTextureHeight;
    copied.eyeTextureSetCount = m_Record.eyeTextureSetCount;
    copied.eyeTextureColorFormat = m_Record.eyeTextureColorFormat;
    copied.depthFormat = m_Record.depthFormat;
    copied.eyeTextureFlags = m_Record.eyeTextureFlags;
    m_EyeTextures->Configure(requested, linear, copied);
    const bool created = m_EyeTextures->Create(m_RenderScale);
    // Waits after a failure too, so the graphics thread has dealt with what Create issued before
    // the caller uses or releases the textures.
    WaitForRenderThread();
    return created;
}

void VRDevice::ReleaseEyeTextures()
{
    if (m_EyeTextures == nullptr || m_EyeTextures->Destroy() == 0)
        return;
    // The manager must outlive the queued destruction: DestroyEyeRenderSurface looks each surface
    // up in it. Deleting it before this wait would pull it away from the graphics thread.
    WaitForRenderThread();
    delete m_EyeTextures;
    m_EyeTextures = nullptr;
}

RenderTexture* VRDevice::GetEyeTexture(int32_t eye) const
{
    return m_EyeTextures != nullptr ? m_EyeTextures->GetEyeTexture(eye) : nullptr;
}

int32_t VRDevice::RenderSetMode() const
{
    const VREyeTextureSet* set = m_EyeTextures != nullptr ? m_EyeTextures->GetRenderSet() : nullptr;
    return set != nullptr ? set->mode : kVRStereoNone;
}

bool VRDevice::IsSinglePassStereo()
{
    const int32_t mode = RenderSetMode();
    return mode == kVRStereoDoubleWide || mode == kVRStereoArray;
}

int32_t VRDevice::GetDepthBufferFormat()
{
    if (!m_Active || m_EyeTextures == nullptr)
        return 2;
    return VRDepthFormatFromRuntime(m_Record.depthFormat, true);
}

bool VRDevice::CreateEyeRenderSurface(void* device, void* surface, bool* flag, void** texture)
{
    if (m_EyeTextures == nullptr || surface == nullptr)
        return false;
    const RenderSurfaceBase& base = *static_cast<const RenderSurfaceBase*>(surface);
    int32_t set = -1, eye = -1;
    const std::vector<VREyeTextureSet>& sets = m_EyeTextures->GetSets();
    // Surfaces are recognised by texture id. One that belongs to no eye texture returns false,
    // with nothing recorded.
    if (!m_EyeTextures->FindTextureId(base.textureId, set, eye))
        return false;
    // Remembered before the runtime is asked, so DestroyEyeRenderSurface can find the surface even
    // if the runtime supplies no texture.
    m_EyeTextures->RememberSurface(set, eye, surface);
    if (flag != nullptr)
        *flag = (m_Record.eyeTextureFlags & 1u) == 0;
    if (m_Record.createEyeTexture == nullptr)
        return false;
    VREyeTextureDescription description = {};
    description.width = base.width;
    description.height = base.height;
    description.sliceCount = base.dimension;
    description.sampleCount = base.samples;
    description.sRGB = (base.flags & 4u) != 0 ? 1 : 0;
    return m_Record.createEyeTexture(eye, set, device, sets[static_cast<size_t>(set)].mode, &description, texture);
}

bool VRDevice::DestroyEyeRenderSurface(void*, void* surface)
{
    int32_t set = -1, eye = -1;
    if (m_EyeTextures == nullptr || !m_EyeTextures->FindSurface(surface, set, eye))
        return false;
    // Forgotten before the callback, so the same surface cannot be matched a second time whatever
    // the runtime answers.
    m_EyeTextures->ForgetSurface(set, eye);
    if (m_Record.destroyEyeTexture == nullptr || !m_Record.destroyEyeTexture(eye, set))
        return false;
    // The runtime released its texture itself: the back end must not.
    const int32_t renderer = IsGfxDevice() ? GetGfxDevice().GetRenderer() : 0;
    // The colour test guards the cast, which is valid for colour surfaces only; a depth surface
    // shares just the base type.
    if (renderer == kGfxRendererD3D11 && static_cast<RenderSurfaceBase*>(surface)->colorSurface != 0)
        static_cast<RenderColorSurfaceD3D11*>(surface)->texture = nullptr;
    return false;
}

namespace
{
constexpr int32_t kOcclusionClearPass = 7;

// The runtime's mesh of `eye` as black triangles at depth 0.1 through the
// clear shader's pass 7; nothing for an empty or missing mesh.
void DrawEyeOcclusionMesh(GfxDevice& device, const VRDeviceCallbacks& record, int32_t eye)
{
    const float* vertices = nullptr;
    const uint32_t* indices = nullptr;
    int32_t count = 0;
    if (!record.getOcclusionMesh(eye, &vertices, &indices, &count) || vertices == nullptr || indices == nullptr ||
        count <= 0)
        return;
    Shader* shader = Shader::GetClearShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    ShadingContext* context = ShadingContext::GetGlobal();
    if (runtime == nullptr || context == nullptr)
        return;
    SubShader& subShader = runtime->GetActiveSubShader();
    // Pass indices start at 0, so the shader needs at least eight passes.
    if (subShader.GetPassCount() <= kOcclusionClearPass)
        return;
    subShader.GetPass(kOcclusionClearPass)->ApplyPass(0, nullptr, *context, shader, nullptr, nullptr);
    device.ImmediateBegin(kPrimitiveTriangles, 0);
    device.ImmediateColor(0.0f, 0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < count; ++i)
    {
        // `count` is the number of indices, and vertices are x, y pairs: index 5 reads floats 10
        // and 11. The callback gives no vertex count, so keeping the indices in range is up to the
        // runtime.
        const uint32_t index = indices[i];
        device.ImmediateVertex(vertices[index * 2], vertices[index * 2 + 1], 0.1f);
    }
    device.ImmediateEnd();
}
} // namespace

void VRDevice::DrawOcclusionMesh(const Rectf& viewport)
{
    if (!m_Active || m_ActiveEye < 0 || !IsGfxDevice())
        return;
    const float v = m_RenderViewportScale;
    // The mesh describes a whole eye, so it fits only a viewport that starts at 0, 0 and has the
    // render viewport scale as both sides, such as 0.8 x 0.8 at scale 0.8. A camera that covers
    // part of the eye is skipped.
    if (std::fabs(viewport.x) > 1e-6f || std::fabs(viewport.y) > 1e-6f || std::fabs(viewport.width - v) > 1e-6f ||
        std::fabs(viewport.height - v) > 1e-6f)
        return;
    if (m_Record.beforeOcclusionMesh != nullptr)
        m_Record.beforeOcclusionMesh(m_ActiveEye);
    if (m_Record.getOcclusionMesh == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f ortho;
    // Maps mesh coordinates from 0 to 1 onto the full viewport, so with identity as the view
    // matrix the runtime's vertices need no further scaling.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    const Matrix4x4f identity;
    GfxDeviceMatricesScope matrices(device);
    if (device.GetSinglePassStereo() == 0)
    {
        device.SetProjectionMatrix(ortho);
        device.SetViewMatrix(identity);
        DrawEyeOcclusionMesh(device, m_Record, m_ActiveEye);
        return;
    }
    // The device keeps the saved constants itself.
    device.SaveStereoConstants(nullptr);
    // The eye masks 1 and 2 are the device's eyes 0 and 1; both together
    // (3) its mono eye 2.
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        device.SetStereoActiveEye(eye);
        Rectf eyeViewport;
        // The eye viewport comes as fractions of the render target, hence the multiplication by
        // its size. When no eye viewport is given, the current one stays.
        if (GetSinglePassEyeViewport(eye, viewport, eyeViewport))
        {
            const RenderTexture* target = GetActiveRenderTexture();
            const float width = target != nullptr ? float(target->GetWidth()) : 0.0f;
            const float height = target != nullptr ? float(target->GetHeight()) : 0.0f;
            device.SetViewport(Rectf(eyeViewport.x * width, eyeViewport.y * height, eyeViewport.width * width,
                                     eyeViewport.height * height));
        }
        device.SetStereoMatrix(eye, kStereoMatrixProjection, ortho);
        device.SetStereoMatrix(eye, kStereoMatrixView, identity);
        DrawEyeOcclusionMesh(device, m_Record, eye);
    }
    device.SetStereoActiveEye(2);
    device.RestoreStereoConstants(nullptr);
}

namespace
{
// Rounds to the nearest whole pixel, halves upwards: 1001 at scale 1.5 is 1501.5 and becomes 1502.
// Working in double keeps large sides exact.
double ScaledSize(int32_t native, float scale)
{
    return std::floor(static_cast<double>(native) * scale + 0.5);
}
} // namespace

// The native side (or the screen's when the runtime gives none) times the
// unclamped render scale.
int32_t VRDevice::ScaledEyeSide(bool width) const
{
    int32_t native = width ? m_Record.eyeTextureWidth : m_Record.eyeTextureHeight;
    if (native == 0)
    {
        int32_t screenWidth = 0, screenHeight = 0;
        if (Services().getScreenSize != nullptr)
            Services().getScreenSize(screenWidth, screenHeight);
        // Used for this result only; unlike in CreateEyeTextures, the record is not changed.
        native = width ? screenWidth : screenHeight;
    }
    const double size = ScaledSize(native, m_RenderScale);
    // Tested while still a double, since converting a value beyond the int32_t range is undefined.
    return size > 2147483647.0 ? 2147483647 : static_cast<int32_t>(size);
}

int32_t VRDevice::EyeTextureWidth() const
{
    return ScaledEyeSide(true);
}

int32_t VRDevice::EyeTextureHeight() const
{
    return ScaledEyeSide(false);
}

int32_t VRDevice::GetEyeTextureWidth()
{
    return EyeTextureWidth();
}

int32_t VRDevice::GetEyeTextureHeight()
{
    return EyeTextureHeight();
}
