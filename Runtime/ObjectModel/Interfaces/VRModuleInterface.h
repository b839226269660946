#pragma once

// The VR device as the engine sees it: the module slot GetVRModuleInterface
// holds the current device (Runtime/VR/VRDevice.h), null while none exists.
// The operations are in their slot order; "active" means the device is
// active (its eye textures exist and cameras render in stereo), and an
// operation that only acts while active answers false, 0 or nothing
// otherwise.
//
// Who calls what: the graphics back ends ask for the adapter, the eye depth
// format, the eye render surfaces, the frame pacing and send render-thread
// events; the player shell and loop ask for the stereo display, the pause,
// the run-in-background ownership, vertical sync and the splash screen;
// cameras and the render loops drive the camera and eye steps.
//
// PresentsItself is the one operation beyond the device's own: whether the
// device presents the frame itself (the present then waits for nothing); the
// device answers false.
//
// Threading: main thread, except OnRenderThreadEvent (the graphics thread).

#include <cstdint>

#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class Camera;
class Matrix4x4f;
struct Rectf;

class VRModuleInterface
{
public:
    virtual ~VRModuleInterface() {}
    virtual void Shutdown() = 0;
    virtual bool IsActive() = 0;
    // The 64-bit locally unique id of the adapter the display is attached
    // to, or null (the default adapter).
    virtual const uint64_t* GetAdapterLuid() = 0;
    virtual bool GetDefinitionFlag3() = 0;
    virtual bool IsHeadMounted() = 0;
    // 0 none, 1 16-bit, 2 24-bit with stencil.
    virtual int32_t GetDepthBufferFormat() = 0;
    virtual bool IsStereoDisplay() = 0;
    virtual void DeactivateIfActive() = 0;
    // The native texture of a colour render surface flagged as an eye
    // texture, made by the runtime on the API's device (`device`: the API's
    // native device, `surface`: the device layer's surface record): true
    // when the runtime made it, with one reference for the caller in
    // *texture and, when `flag` is given, whether the surface keeps its own
    // view; false leaves the making to the back end.
    virtual bool CreateEyeRenderSurface(void* device, void* surface, bool* flag, void** texture) = 0;
    // The surface's eye texture goes back to the runtime (before the back end
    // drops its own reference); false lets the back end finish its own
    // destruction.
    virtual bool DestroyEyeRenderSurface(void* device, void* surface) = 0;
    // The quality settings changed anti-aliasing or vertical sync: the eye
    // textures are made again at the next late update.
    virtual void InvalidateEyeTextures() = 0;
    virtual void LateUpdate() = 0;
    virtual void PreUpdate() = 0;
    virtual void FixedUpdate() = 0;
    virtual void DrawOcclusionMesh(const Rectf& viewport) = 0;
    virtual void EndOfFrame() = 0;
    virtual void PostPresent() = 0;
    // The player was paused (true) or resumed (false).
    virtual void SetPaused(bool paused) = 0;
    virtual void BeginCameraRender(Camera& camera, bool singleCulling) = 0;
    virtual void BeginEyeRender(Camera& camera, int32_t eye, int32_t singlePassMode) = 0;
    virtual void EndEyeRender(Camera& camera, int32_t eye) = 0;
    virtual void EndCameraRender(Camera& camera) = 0;
    virtual bool IsStereoRenderingAllowed() = 0;
    virtual Matrix4x4f& GetStereoViewMatrix(Matrix4x4f& out, Camera& camera, int32_t eye) = 0;
    virtual Matrix4x4f& GetStereoProjectionMatrix(Matrix4x4f& out, Camera& camera, int32_t eye) = 0;
    virtual void GetStereoCullingMatrices(Camera& camera, Matrix4x4f& view, Matrix4x4f& projection,
                                          float& separation) = 0;
    // The runtime throttles frames: no vertical sync, no frame-rate wait.
    virtual bool HandlesFramePacing() = 0;
    virtual bool HandlesVSync() = 0;
    virtual bool GetSinglePassEyeViewport(int32_t eye, const Rectf& in, Rectf& out) = 0;
    virtual bool UsesStandardSkybox() = 0;
    virtual bool HasFieldOfView() = 0;
    virtual float GetFieldOfView() = 0;
    virtual float GetAspect(const Rectf& viewport, int32_t eye, int32_t singlePassMode) = 0;
    virtual bool HasStereoSeparation() = 0;
    virtual float GetStereoSeparation() = 0;
    virtual int32_t GetEyeTextureWidth() = 0;
    virtual int32_t GetEyeTextureHeight() = 0;
    virtual bool IsSinglePassStereo() = 0;
    // Graphics thread: a render-thread event in stream order.
    virtual intptr_t OnRenderThreadEvent(int32_t event, intptr_t data) = 0;
    // The device shows the start-up splash itself: the first scene waits
    // behind it and the player's splash screen draws nothing.
    virtual bool IsSplashScreenActive() = 0;
    virtual void StartSplashScreen() = 0;
    // The device owns the run-in-background setting.
    virtual bool KeepsRunningInBackground() = 0;
    // Whether the player may go to pause state `state` (0 running, 1 pause
    // requested, 2 paused).
    virtual bool CanChangePauseState(int32_t state) = 0;
    virtual bool ShowSplashLayer(void* texture, const float position[3], const float size[3]) = 0;
    virtual void HideSplashLayer() = 0;
    virtual const char* GetDeviceName() = 0;
    virtual const char* GetDeviceModel() = 0;

    virtual bool PresentsItself() { return false; }
};
