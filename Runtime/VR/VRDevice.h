#pragma once

// VRDevice: one head-mounted display runtime (or a stereo monitor) as one
// engine object, published in the VR module slot by the device manager
// (VRDeviceManager.h). The runtime is reached only through its definition's
// entry points and the callbacks record its `initialize` fills
// (VRDeviceRecords.h); every engine call becomes a read of that record or a
// numbered event, on the main thread (`onMainThreadEvent`) or, queued in the
// graphics command stream, on the graphics thread (`onRenderThreadEvent`).
//
// Life: constructed (only the adapter, the definition flags and the name
// answer) -> Initialize (the player-loop hooks, inactive) -> Activate ⇄
// Deactivate -> Shutdown, then deleted by the manager.
//
// Frame: PreUpdate (loop order 29), FixedUpdate (44, each fixed step while
// play mode is active), LateUpdate (72), the cameras' BeginEyeRender (the
// first eye of a frame starts it), EndOfFrame (97), PostPresent (101, the
// frame index moves on). `frameIndex` is 0 after each activation.
//
// CPU fences: before the runtime touches what the graphics thread uses
// (activation, deactivation, shut-down, the end of frame in fence mode 1)
// the main thread inserts a fence into the graphics stream, waits on it and
// sends RenderThreadIdle. In fence mode 2 the fence inserted after present
// is waited at the next late update.
//
// The device keeps its own copy of the definition: the registry may move its
// entries while the device lives.
//
// Threading: main thread, except OnRenderThreadEvent (the graphics thread:
// the client device's worker, or the main thread with a direct device).

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ObjectModel/Interfaces/VRModuleInterface.h"
#include "Runtime/VR/VRDeviceRecords.h"

class CoreString;
class RenderTexture;
class VRNodeTracker;
class VREyeTextureManager;

// The single-pass mode of the player settings' stereo path on this graphics
// device: 0 none, 1 double-wide, 2 instanced.
int32_t GetVRSinglePassStereoMode();

// The splash screen the device shows before the first scene
// (VRSplashScreen.h); a runtime may make its own.
class VRSplashScreen;
typedef VRSplashScreen* (*VRSplashScreenFactory)(void* argument);

// The statistics block of the callbacks record, as scripts read it.
struct VRDeviceStatsRef
{
    const VRDeviceCallbacks* record = nullptr; // null: no statistics
};

class VRDevice final : public VRModuleInterface
{
public:
    explicit VRDevice(const VRDeviceDefinition& definition);
    ~VRDevice() override;

    // The operations of the module interface, in slot order.
    void Shutdown() override;
    bool IsActive() override { return m_Active != 0; }
    const uint64_t* GetAdapterLuid() override;
    bool GetDefinitionFlag3() override { return m_Definition.flag3 != 0; }
    bool IsHeadMounted() override { return m_Definition.isHeadMounted != 0; }
    int32_t GetDepthBufferFormat() override;
    bool IsStereoDisplay() override { return m_Definition.isStereoDisplay != 0; }
    void DeactivateIfActive() override;
    bool CreateEyeRenderSurface(void* device, void* surface, bool* flag, void** texture) override;
    bool DestroyEyeRenderSurface(void* device, void* surface) override;
    void InvalidateEyeTextures() override { m_EyeTexturesDirty = 1; }
    void LateUpdate() override;
    void PreUpdate() override;
    void FixedUpdate() override;
    void DrawOcclusionMesh(const Rectf& viewport) override;
    void EndOfFrame() override;
    void PostPresent() override;
    void SetPaused(bool paused) override;
    void BeginCameraRender(Camera& camera, bool singleCulling) override;
    void BeginEyeRender(Camera& camera, int32_t eye, int32_t singlePassMode) override;
    void EndEyeRender(Camera& camera, int32_t eye) override;
    void EndCameraRender(Camera& camera) override;
    bool IsStereoRenderingAllowed() override { return m_StereoRenderingAllowed != 0; }
    Matrix4x4f& GetStereoViewMatrix(Matrix4x4f& out, Camera& camera, int32_t eye) override;
    Matrix4x4f& GetStereoProjectionMatrix(Matrix4x4f& out, Camera& camera, int32_t eye) override;
    void GetStereoCullingMatrices(Camera& camera, Matrix4x4f& view, Matrix4x4f& projection, float& separation) override;
    bool HandlesFramePacing() override { return IsActive() && m_Record.handlesFramePacing != 0; }
    bool HandlesVSync() override { return IsActive() && m_Record.handlesVSync != 0; }
    bool GetSinglePassEyeViewport(int32_t eye, const Rectf& in, Rectf& out) override;
    bool UsesStandardSkybox() override { return IsActive() && m_Record.simpleSkybox == 0; }
    bool HasFieldOfView() override { return IsActive() && m_Record.hasFieldOfView != 0; }
    float GetFieldOfView() override { return m_Record.fieldOfView; }
    float GetAspect(const Rectf& viewport, int32_t eye, int32_t singlePassMode) override;
    bool HasStereoSeparation() override { return IsActive() && m_Record.hasStereoSeparation != 0; }
    float GetStereoSeparation() override;
    int32_t GetEyeTextureWidth() override;
    int32_t GetEyeTextureHeight() override;
    bool IsSinglePassStereo() override;
    intptr_t OnRenderThreadEvent(int32_t event, intptr_t data) override;
    bool IsSplashScreenActive() override;
    void StartSplashScreen() override;
    bool KeepsRunningInBackground() override { return IsActive() && m_Record.shouldPause != nullptr; }
    bool CanChangePauseState(int32_t state) override;
    bool ShowSplashLayer(void* texture, const float position[3], const float size[3]) override;
    void HideSplashLayer() override;
    const char* GetDeviceName() override { return m_Name; }
    const char* GetDeviceModel() override;

    // Calls the definition's `initialize` and installs the player-loop
    // hooks; false when the runtime refuses (the device stays constructed).
    bool Initialize(bool enabled);
    void Activate();
    void Deactivate();
    void SetEnabled(bool on);
    bool IsEnabled() const { return m_Enabled != 0; }
    bool IsPresent() const { return m_Present != 0; }
    // The frame start's presence check (a restart the runtime asks for, a
    // loss, a return).
    void UpdatePresence();
    // The frame start's pause and background handling.
    void HandlePauseRequests();
    void ApplyAudioDevices();
    bool AudioDevicesChanged();
    void SetShowDeviceView(bool on);
    bool GetShowDeviceView() const { return m_ShowDeviceView != 0; }
    void Recenter();
    void SetRenderScale(float scale);
    float GetRenderScale() const { return m_RenderScale; }
    void SetRenderViewportScale(float scale);
    float GetRenderViewportScale() const { return m_RenderViewportScale; }
    void* GetNativeHandle() const { return m_Active ? m_Record.nativeHandle : nullptr; }
    float GetRefreshRate() const { return m_Active ? m_Record.refreshRate : 0.0f; }
    VRDeviceStatsRef GetStatsProvider() const;
    int32_t GetTrackingSpaceType() const;
    bool SetTrackingSpaceType(int32_t type);
    void SetSplashScreenFactory(VRSplashScreenFactory factory, void* argument);
    // The manager's frame start advances the splash screen and deletes it
    // once its update answers false.
    void DestroyFinishedSplashScreen();
    const VRSplashScreen* GetSplashScreen() const { return m_SplashScreen; }

    // A float's bits as the events carry them.
    static int32_t FloatBitsOf(float value);
    // Tracked nodes (a tracker exists when the runtime reports nodes).
    void ResetNodes();
    static const char* GetNodeName(int32_t index);
    Vector3f GetLocalPosition(const CoreString& name) const;
    Quaternionf GetLocalRotation(const CoreString& name) const;
    void SetPositionalTrackingDisabled(bool disabled);
    bool IsPositionalTrackingDisabled() const;
    // Every stereo camera of the render manager follows the head while play
    // mode is active; one camera when it takes its stereo view from here.
    void UpdateCameraNodes();
    void UpdateCameraNode(Camera& camera);
    const VRNodeTracker* GetNodeTracker() const { return m_NodeTracker; }
    const VREyeTextureManager* GetEyeTextureManager() const { return m_EyeTextures; }

    // Stereo camera set-up, for the camera layer's queries.
    Matrix4x4f StereoView(const Camera& camera, int32_t eye) const;
    Matrix4x4f CalculateProjection(const Camera& camera, int32_t eye, float nearOffset, float farOffset) const;
    Vector3f GetCullingOriginOffset(const Camera& camera, float separation) const;
    void CullingMatrices(const Camera& camera, Matrix4x4f& view, Matrix4x4f& projection, float& separation) const;
    Rectf ComputeEyeViewport(const Rectf& viewport, int32_t eye, int32_t singlePassMode) const;
    float AspectOf(const Rectf& viewport, int32_t eye, int32_t singlePassMode) const;
    int32_t EyeTextureWidth() const;
    int32_t EyeTextureHeight() const;
    // The eye texture cameras render `eye` into this frame (null without).
    RenderTexture* GetEyeTexture(int32_t eye) const;
    // The render set's stereo mode (0 without eye textures).
    int32_t RenderSetMode() const;

    const VRDeviceDefinition& GetDefinition() const { return m_Definition; }
    const VRDeviceCallbacks& GetRecord() const { return m_Record; }
    bool IsPausedByDevice() const { return m_PausedByDevice != 0; }

private:
    void SendMainEvent(int32_t event, int32_t data) const;
    void SendMainEventFloat(int32_t event, float value) const;
    void SendRenderEvent(int32_t event, intptr_t data) const;
    // Inserts a CPU fence, waits on it and sends RenderThreadIdle.
    void WaitForRenderThread() const;
    void ClearBackBuffer() const;
    bool CreateEyeTextures();
    void ReleaseEyeTextures();
    void FlushGpu(bool waitForCompletion) const;
    int32_t ScaledEyeSide(bool width) const;
    // The device view: the render set's eye images drawn into the window by
    // the device view mode (1 left, 2 right, 3 both side by side).
    void DrawDeviceView(const Rectf& source);
    void ResolveEyeTextures();
    Rectf FitDeviceViewSource(Rectf source, const Rectf& target, float sourceWidth, float sourceHeight,
                              float windowWidth, float windowHeight) const;
    bool HasFieldOfViewValue() const { return m_Active && m_Record.hasFieldOfView != 0; }
    void CreateNodeTracker();
    void DeleteNodeTracker();
    // The nodes of this frame; the controllers too at the pre-update.
    void PollTrackedNodes(bool controllers);

    VRDeviceDefinition m_Definition;
    VRDeviceCallbacks m_Record;
    VRNodeTracker* m_NodeTracker = nullptr;
    VRSplashScreen* m_SplashScreen = nullptr;
    VREyeTextureManager* m_EyeTextures = nullptr;
    int32_t m_SavedOrientation = 0;
    uint8_t m_Enabled = 0;
    uint8_t m_Present = 0;
    uint8_t m_ReloadOnReturn = 0;
    uint8_t m_Active = 0;
    uint8_t m_StereoRenderingAllowed = 1;
    uint8_t m_ClearBackBuffer = 0;
    uint8_t m_ShowDeviceView = 1;
    uint8_t m_EyeTexturesDirty = 0;
    float m_RenderScale = 1.0f;
    float m_RenderViewportScale = 1.0f;
    int32_t m_ActiveEye = -1;
    uint32_t m_PresentFence = 0;
    bool m_PresentFencePending = false;
    uint8_t m_PausedByDevice = 0;
    uint8_t m_UsesDefaultAdapter = 0;
    uint8_t m_CamerasFinished = 1;
    uint8_t m_AudioOutputId[16] = {};
    uint8_t m_AudioInputId[16] = {};
    VRSplashScreenFactory m_SplashFactory = nullptr;
    void* m_SplashFactoryArgument = nullptr;
    // The name and model as zero-terminated texts (the record's fields need
    // not be terminated).
    char m_Name[kVRNameLength + 1] = {};
    char m_Model[kVRNameLength + 1] = {};
};

// The current device, or null; publishing it fills (or clears) the VR
// module slot too.
VRDevice* GetVRDevice();
void PublishVRDevice(VRDevice* device);
