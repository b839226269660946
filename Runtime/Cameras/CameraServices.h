#pragma once

// What a camera asks of a VR device, which this build does not have. A VR
// module and the tests fill it; every entry may be null, and a missing one
// answers as the comments say. What a camera asks of the screen and the
// displays, which the shell owns, it reads from ShellScreenHooks
// (Runtime/PlayerLoop/ShellScreenHooks.h); what it reads of the player loop
// (the frame's times, play mode, the player settings, the canvases' step, the
// built-in resources) it reads directly, through the calls at the end of this
// header.
//
// Threading: main thread; set at start-up (or by a test fixture).

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/HookMembers.h"

class Camera;
struct RuntimeTypeRecord;

// A VR device. Eyes: 0 left, 1 right.
struct VRDeviceQueries
{
    bool (*isActive)() = nullptr;
    bool (*isEnabled)() = nullptr;
    // The device shows a stereo picture.
    bool (*isStereo)() = nullptr;
    float (*getFieldOfView)() = nullptr;
    float (*getEyeSeparation)() = nullptr;
    void (*getEyeTextureSize)(int32_t& width, int32_t& height) = nullptr;
    // An eye's view and projection for the camera (its transform, clip
    // planes and viewport).
    Matrix4x4f (*getEyeViewMatrix)(const Camera& camera, int32_t eye) = nullptr;
    Matrix4x4f (*getEyeProjectionMatrix)(const Camera& camera, int32_t eye) = nullptr;
    bool (*supportsSinglePass)() = nullptr;
    // The viewport of `eye` inside the normalised rectangle `normalized`, in
    // the same normalised units; false when the device gives none.
    bool (*getEyeViewport)(int32_t eye, const Rectf& normalized, Rectf& out) = nullptr;
    int32_t (*getSinglePassCapability)() = nullptr;
    bool (*supportsStereoInstancing)() = nullptr;
    // The rendering side. Whether the device renders stereo cameras itself
    // (false without it: nothing is drawn for them); the dimension of its eye
    // textures (2D without it); the aspect of a viewport for an eye in a
    // single-pass mode (the viewport's own without it); the view and
    // projection that cull both eyes at once (the camera's own without it);
    // the begin and end of a camera's stereo rendering and of each eye.
    bool (*shouldRenderStereo)() = nullptr;
    int32_t (*getEyeTextureDimension)() = nullptr;
    float (*getAspect)(const Rectf& viewport, int32_t eye, int32_t singlePassMode) = nullptr;
    void (*getCullingMatrices)(const Camera& camera, Matrix4x4f& view, Matrix4x4f& projection) = nullptr;
    void (*beginStereoRendering)(Camera& camera, bool combinedCulling) = nullptr;
    void (*endStereoRendering)(Camera& camera) = nullptr;
    void (*beginEye)(Camera& camera, int32_t eye, int32_t singlePassMode) = nullptr;
    void (*endEye)(Camera& camera, int32_t eye) = nullptr;
    // True when one of the device's flags is clear: a stereo camera's
    // skybox then draws with the mono matrices (false without it).
    bool (*deviceStateQuery)() = nullptr;
    // The depth format of camera depth textures (the fixed 24-bit format,
    // 2, without it).
    int32_t (*getDepthBufferFormat)() = nullptr;
    // The runtime's occlusion mesh over the eye being rendered, for the
    // camera's normalised viewport (the render loops call it after their
    // clear); nothing without it.
    void (*drawOcclusionMesh)(const Rectf& viewport) = nullptr;
};

struct CameraServices
{
    // The VR device, or null without VR.
    const VRDeviceQueries* vr = nullptr;
};

// The managed side of cameras, filled while the scripting runtime is loaded
// (null entries: no runtime).
struct CameraScriptHooks
{
    // The engine assembly's Camera.FireOnPreCull with the camera's wrapper.
    void (*fireOnPreCull)(Camera& camera) = nullptr;
    // Camera.FireOnPreRender and Camera.FireOnPostRender.
    void (*fireOnPreRender)(Camera& camera) = nullptr;
    void (*fireOnPostRender)(Camera& camera) = nullptr;
};

// Null removes the hooks.
void SetCameraScriptHooks(const CameraScriptHooks* hooks);
const CameraScriptHooks& GetCameraScriptHooks();
ORVEX_HOOK_PROVIDERS(CameraScriptHooks, "the camera bindings (orvex_bindings)")
ORVEX_HOOK_MEMBERS(CameraScriptHooks, fireOnPreCull, fireOnPreRender, fireOnPostRender)

// Null restores the defaults.
void SetCameraServices(const CameraServices* services);
const CameraServices& GetCameraServices();

// The frame's inverse delta time from the time manager (0 without one: a
// stopped clock).
float GetCameraInverseDeltaTime();
// The frame's times the shaders see: the time (negative: use the time since
// the level loaded), the time since the level loaded, the delta and smoothed
// delta time; false, with nothing written, without a time manager (the
// shaders' time values then stay as they are).
bool GetCameraShaderTimes(float& time, float& timeSinceLevelLoad, float& deltaTime, float& smoothDeltaTime);
// The player settings' stereo rendering path (0 without player settings).
int32_t GetPlayerStereoRenderingPath();
// The player setting "gpuSkinning" (off without player settings).
bool GetPlayerGPUSkinning();
ORVEX_HOOK_PROVIDERS(CameraServices, "the player (orvex_player)", "vr: the VR device layer (orvex_vr)")
ORVEX_HOOK_MEMBERS(CameraServices, vr)
