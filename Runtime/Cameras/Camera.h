#pragma once

// The component that defines one view of the scene: where it looks from (its
// transform), how it projects, what it sees, where it renders to and how.
//
// Settings: the stored ones (serialized, class version 2, after the
// Behaviour fields) first in CameraSettings, then the run-time ones; all of
// them are copied by CopyFrom. Matrices are computed lazily: the
// transform-changed message marks the view and world-to-clip matrices dirty,
// the projection setters mark the projection, world-to-clip and plain
// projection dirty, so a camera that does not move computes nothing per
// frame. An explicit view, projection or culling matrix set by script is kept
// until it is reset.
//
// A camera is listed in AllCameraObjects from construction to clean-up (the
// render textures' release hooks walk it), and
// registered with the render manager (Runtime/Lighting/RenderManager.h)
// while it is active and enabled. The screen, displays, frame time, play mode
// and VR device come through CameraServices.h.
//
// Checks: IsValidToRender answers false (silently) for a camera that cannot
// be drawn (empty or off-target viewport, near at or beyond far, degenerate
// size or field of view); CheckConsistency repairs near, far and the
// rendering path after loading. SetTargetBuffers refuses mixed screen and
// render-texture buffers and buffers of different sizes with an error,
// changing nothing.
//
// Threading: main thread. Culling jobs read copies of the settings.
//
// Persistent id 20.
//
// Where the pieces live (cameras): Runtime/Cameras/Camera.h (settings, lazy
// matrices, rectangles, conversions, target buffers); what a camera asks of
// the screen, displays and a VR device comes through CameraServices.h, which
// the shell fills (unset: the device's active target, no VR); the frame's
// times, play mode, the stereo path and GPU skinning settings, the canvases'
// step and the built-in resources it reads from the player loop directly (the
// calls at the end of CameraServices.h). The render manager (camera lists, the
// off-screen and per-display camera loops with their queued changes, current
// camera and stack, the "OnRenderObject" list, render preparation, the
// cameras' frame chores): Runtime/Lighting/RenderManager.h, whose loops the
// player's display rendering calls; camera stacks and their render targets:
// Runtime/Cameras/CameraStack.h; renders outside the loops (from script, into
// cubemaps, in stereo) with what they save and restore:
// CameraScriptRender.cpp, SavedRenderState.h, RenderStereoCamera.h. One-frame
// renderers of immediate draws and their camera and scene-wide lists:
// Runtime/Renderers/IntermediateRenderer.h. Whole-pixel rounding defined for
// every float (NaN 0, saturated): Runtime/Core/Math/FloatConversion.h,
// RectfRoundToRectInt in Rect.h. Camera culling: the camera's steps
// Runtime/Cameras/CameraCulling.cpp with the results
// Runtime/Cameras/CullResults.h and the job inputs and outputs
// CullingParameters.h; the scene and occlusion culling jobs
// Runtime/Lighting/SceneCulling.h; the render node queue, its preparation jobs
// and the per-renderer-type node callbacks Runtime/Cameras/RenderNodeQueue.h.
// The managed "FireOnPreCull" reaches culling through CameraScriptHooks
// (CameraServices.h), installed by Bindings/CameraBindings.cpp. Least forms
// until their subsystems come: the light manager
// Runtime/Lighting/LightManager.h, the terrain slot
// Runtime/ObjectModel/Interfaces/TerrainModuleInterface.h. What a culled
// camera captures for its shadows: Runtime/Lighting/ShadowCullingInput.h;
// which renderers cast shadows for which light (caster culling planes, the
// per-light block jobs, the caster rules; the occlusion module's caster query
// in OcclusionModuleInterface.h): Runtime/RenderLoops/ShadowCasterCulling.h.
// Camera rendering: Runtime/Cameras/CameraRender.cpp (Camera::Render and its
// steps, the camera's clears and skybox step, the pixel-space helpers); the
// managed "FireOnPreRender" and "FireOnPostRender" come through
// CameraScriptHooks like "FireOnPreCull". The camera events at which command
// buffers run: Runtime/Cameras/CameraEvents.h (each event runs the camera's
// buffers of that event; a settable hook, which tests watch, hears them too).
// Command buffers (the recorded stream, the event lists of cameras and lights,
// execution with its state restore): Runtime/Cameras/CommandBuffer.h; a
// light's list: Runtime/Lighting/Light.h (LightCommandBuffers.cpp); the
// compute-buffer registry command buffers resolve buffers through:
// Runtime/Shaders/ComputeBuffer.h. The built-in render loop:
// Runtime/RenderLoops/RenderLoop.h (the camera's RenderLoop, the counted
// per-render RenderLoopContext, the driver DoRenderLoop, the image-effect
// stages) with the object lists and the passes' sort orders RenderObjectData.h
// (the forward items, the static-batch rule, SortByOrder); the per-job draw
// context with its batching and the per-object built-in value trackers
// RenderObjectBatcher.h (PassStateKey, the fade, lightmap, SH, reflection,
// proxy-volume and probe-occlusion trackers; a light probe proxy volume's
// drawing record is Runtime/Lighting/ProbeVolumeRecord.h); the chunk job
// bodies (forward, G-buffer, motion vectors, depth, replacement)
// PerObjectPassJobs.h, which keep dynamic batching off in chunks run as
// graphics jobs; the forward path ForwardRendering.h (the per-call loop
// record, sub-shader choice, pass filter, light blocks, shadow receivers and
// fade, chunked graphics jobs that hold counted context references); the
// depth, depth-normals, replacement and motion-vector passes with the
// replacement sub-shader choice DepthTextures.h (Camera::RenderDepthTexture
// and RenderDepthNormalsTexture draw through its queue passes); the forward
// shadow set-up with the shadow keywords and cascade constants every lighting
// pass shares ForwardShadows.h; deferred shading DeferredShading.h
// (classification jobs, G-buffer, reflections, final pass) with its light pass
// DeferredLightPass.h (light list, volumes, stencil per bake mode); legacy
// deferred lighting and the deferred depth copy DeferredRendering.h. The
// camera owns a shadow-map cache (ShadowMapSetup.h) that its render loop fills
// and its clean-up empties, so a light's map is drawn once per camera render.
// The build's dynamic-batching setting reaches every pass through one call
// (IsBuildDynamicBatchingEnabled, RenderObjectBatcher.h) that reads the build
// settings; the sorts of packed keys share RadixSort.h; the sky in Skybox.h
// (the Skybox component the camera's material choice reads first,
// RenderSkyboxMaterial with its cube and sphere buffers, made per device and
// released by the engine's clean-up before the device goes); the least render
// settings (skybox material, fog): Runtime/Lighting/RenderSettings.h. A
// shadowed light's map and record: Runtime/RenderLoops/ShadowMapSetup.h
// (SetupShadowMapJob: size, format, cascade settings, caster nodes) and
// ShadowProjections.h (ShadowJobData and CullShadowCastersJob: spot, cube-face
// and cascade projections, caster masks); the map's drawing ShadowMapDrawing.h
// (RenderShadowMaps, the caster draw tasks on the device's graphics jobs,
// ComputeShadowCasterSortKeys, the one caster key of both pipelines); the
// cascade mask in screen space ScreenSpaceShadows.h (the collector material of
// built-in setting 3). Lens flares: the Flare asset, LensFlare and FlareLayer
// Runtime/Cameras/Flare.h; the process-wide records, per-camera fades and
// drawing Runtime/Cameras/FlareManager.h (cameras keyed by instance id; lights
// with a flare register there from Light::UpdateFlare). Their visibility ray
// goes through the physics slot (PhysicsModuleInterface::Raycast, no hit
// without a module). Halos (the process-wide halo list the graphics settings
// class makes, the Halo and HaloLayer components, the strip drawn after a
// camera's scene, the lights' halo records): Runtime/Cameras/Halo.h. The
// reflection probes' cube passes (convolution, face drawing, blending):
// Runtime/Cameras/CubemapPasses.h. Reflection probes (the component, the
// manager's list, update queues, frame table and probe search, the default
// reflection): Runtime/Lighting/ReflectionProbe.h and ReflectionProbes.h;
// their realtime updates (the hidden probe camera, face renders, mip filtering
// and publishing, time slicing, the target pool) ReflectionProbeUpdates.cpp,
// run by the render manager after its off-screen cameras. The scriptable
// pipeline: Runtime/Cameras/ScriptableRenderContext.h (the per-call context
// with its command pages, Submit, the hand-over of cameras to the managed
// pipeline; scripts hold numbered handles, never addresses, so a kept context
// or culling result from an earlier call is refused) and ScriptableCulling.h
// (culling from scripts, visible lights and probes, light indices, the shadow
// set-up routines); their script calls Bindings/RenderPipelineBindings.cpp
// with the shared records declared once in Managed/RenderPipeline.cs and their
// sizes checked at start-up; the scripts' draw commands (DrawRenderers with
// its XXH32 batch key and sorts, DrawShadows groups and splits with the
// built-in caster keys) are prepared at Submit and drawn on graphics jobs:
// ScriptableDrawing.h. Projectors (the component, the render manager's
// projectors by queue, the extra node per projector that FinishRenderNodeQueue
// appends with flag bit 0, its draw and DrawProjectorNodesInQueueRange, the
// forward path's entry for the projectors between two queues):
// Runtime/Lighting/Projector.h.

#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Textures/RenderTexture.h"

class CommandBufferList;
class CullResults;
class GfxDevice;
class IntermediateRenderers;
class Material;
class RenderLoop;
struct ShadowMapCache;
class ShadingContext;
class Shader;
struct RenderSceneData;
class Texture;
struct CameraCullingParameters;
struct Plane;
struct CullingSceneParams;
struct ImageFilterEntry;

// The stored settings with their reset values, in stream order.
struct CameraSettings
{
    uint32_t clearFlags = 1;
    ColorRGBAf backGroundColor{49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f};
    Rectf normalizedViewPortRect{0.0f, 0.0f, 1.0f, 1.0f};
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float fieldOfView = 60.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;
    float depth = 0.0f;
    BitField cullingMask{0xFFFFFFFFu};
    int32_t renderingPath = -1;
    PPtr<RenderTexture> targetTexture;
    int32_t targetDisplay = 0;
    int32_t targetEye = 3;
    bool hdr = true;
    bool allowMSAA = true;
    bool forceIntoRT = false;
    bool occlusionCulling = true;
    float stereoConvergence = 10.0f;
    float stereoSeparation = 0.022f;
    bool stereoMirrorMode = false;
};

inline constexpr int32_t kCameraMaxTargetColorSurfaces = 8;
inline constexpr int32_t kCameraLayerCount = 32;

// The settings that are not serialized.
struct CameraRuntimeSettings
{
    float savedFieldOfView = 0.0f;
    uint32_t eventMask = 0xFFFFFFFFu;
    RenderSurfaceHandle targetColorSurfaces[kCameraMaxTargetColorSurfaces] = {};
    int32_t targetColorCount = 1;
    RenderSurfaceHandle targetDepthSurface = nullptr;
    RenderTexture* targetColorTextures[kCameraMaxTargetColorSurfaces] = {};
    PPtr<Shader> replacementShader;
    CoreString replacementTag;
    Vector3f velocity{0.0f, 0.0f, 0.0f};
    Vector3f lastPosition{0.0f, 0.0f, 0.0f};
    float layerCullDistances[kCameraLayerCount] = {};
    bool layerCullSpherical = false;
    float aspect = 1.0f;
    int32_t opaqueSortMode = 0;
    int32_t transparencySortMode = 0;
    Vector3f transparencySortAxis{0.0f, 0.0f, 1.0f};
    bool transparencySortFromSettings = true;
    uint32_t depthTextureMode = 0;
    bool clearStencilAfterLightingPass = false;
    int32_t cameraType = 1;
    bool useJitteredProjectionForTransparent = true;
};

// The cached matrices and their flags.
struct CameraMatrices
{
    Matrix4x4f view, projection, worldToClip, plainProjection, culling;
    Matrix4x4f stereoView[2], stereoProjection[2], stereoWorldToClip[2];
    Matrix4x4f previousViewProjection, nonJitteredProjection;
    bool implicitView = true, implicitProjection = true, implicitPlainProjection = true, implicitCulling = true;
    bool implicitStereoView = true, implicitStereoProjection = true, implicitAspect = true;
    bool explicitNonJittered = false;
    bool dirtyView = true, dirtyProjection = true, dirtyWorldToClip = true, dirtyPlainProjection = true;
};

// Depth texture mode bits.
enum : uint32_t
{
    kDepthTextureDepth = 1,
    kDepthTextureDepthNormals = 2,
    kDepthTextureMotionVectors = 4,
};

// One render target buffer as scripts name it: the owning render texture's
// instance id (0 = the screen) and its surface (null = the back buffer's).
struct CameraRenderBuffer
{
    int32_t textureInstanceID = 0;
    RenderSurfaceHandle surface = nullptr;
};

// The matrices a render sets a camera up with: the view (world-to-camera)
// and the projection.
struct CameraRenderMatrices
{
    Matrix4x4f view;
    Matrix4x4f projection;
};

class Camera;
typedef void (*CameraRenderCallback)(Camera& camera, void* user);
// Runs the render loop of one culled camera on `renderingPath`.
typedef void (*CameraRenderLoopCallback)(Camera& camera, int32_t renderingPath, CullResults& results);

// Render flags, passed down the whole render of a camera.
enum : uint32_t
{
    kRenderFlagExplicitRender = 0x1, // render even when disabled (scripts)
    kRenderFlagSinglePassStereo = 0x2,
    kRenderFlagSetRenderTarget = 0x4, // bind target and viewport with the camera properties
    kRenderFlagDontRestore = 0x10,    // the script path keeps the state it leaves
    kRenderFlagNoMessages = 0x40,     // no pre/post-render messages, callbacks or GUI layer
    kRenderFlagStereoInstancing = 0x100,
    kRenderFlagStereoMultiview = 0x200,
};

class Camera : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Camera(MemoryLabel label, ObjectCreationMode mode);
    ~Camera() override;

    ORVEX_DECLARE_CLASS(Camera, Behaviour)

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;
    void RegisterActive() override { AddToManager(); }
    void UnregisterActive() override { RemoveFromManager(); }
    void AddToManager();
    void RemoveFromManager();

    const CameraSettings& GetSettings() const { return m_Settings; }
    CameraSettings& GetSettings() { return m_Settings; }
    const CameraRuntimeSettings& GetRuntimeSettings() const { return m_Runtime; }
    CameraRuntimeSettings& GetRuntimeSettings() { return m_Runtime; }
    const CameraMatrices& GetMatrixState() const { return m_Matrices; }

    bool IsValidToRender() const;
    // The rendering path in use: -1 resolved through the active tier's
    // setting; a deferred path the device lacks, an orthographic camera or an
    // off-centre projection give forward (1).
    int32_t CalculateRenderingPath() const;

    // Setters with side effects.
    void SetNear(float value);
    void SetFar(float value);
    void SetOrthographic(bool value);
    void SetOrthographicSize(float value);
    float GetFov() const;
    void SetFov(float value);
    void ResetFieldOfView();
    void RestoreFieldOfView();
    void SetAspect(float value);
    void ResetAspect();
    float GetAspect() const { return m_Runtime.aspect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    void SetPixelRect(const Rectf& rect);
    void SetTargetDisplay(int32_t display);
    void SetDepth(float depth);
    void SetDepthTextureMode(uint32_t mode);
    // Plain stores: the culling and event masks, the clear flags and the
    // background colour are read where they are used.
    void SetCullingMask(uint32_t mask) { m_Settings.cullingMask.m_Bits = mask; }
    void SetEventMask(uint32_t mask) { m_Runtime.eventMask = mask; }
    void SetClearFlags(uint32_t flags) { m_Settings.clearFlags = flags; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_Settings.backGroundColor = color; }
    void SetTransparencySortMode(int32_t mode);
    void ResetTransparencySortSettings();
    void SetReplacementShader(Shader* shader, const char* tag);
    void ResetReplacementShader();
    Shader* GetReplacementShader() const;

    // The transform's position (the camera-to-world matrix's without a
    // hierarchy).
    Vector3f GetPosition() const;
    // Matrices.
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    const Matrix4x4f& GetProjectionMatrix() const;
    const Matrix4x4f& GetWorldToClipMatrix() const;
    const Matrix4x4f& GetCullingMatrix() const;
    Matrix4x4f GetPlainProjectionMatrix(float nearPlane) const;
    Matrix4x4f GetNonJitteredProjectionMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    void SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix);
    void SetCullingMatrix(const Matrix4x4f& matrix);
    void ResetCullingMatrix();
    void SetStereoViewMatrix(int32_t eye, const Matrix4x4f& matrix);
    void ResetStereoViewMatrices();
    void SetStereoProjectionMatrix(int32_t eye, const Matrix4x4f& matrix);
    void ResetStereoProjectionMatrices();
    const Matrix4x4f& GetStereoViewMatrix(int32_t eye) const;
    const Matrix4x4f& GetStereoProjectionMatrix(int32_t eye) const;
    const Matrix4x4f& GetStereoWorldToClipMatrix(int32_t eye) const;
    void GetStereoProjectionForNear(int32_t eye, float nearPlane, Matrix4x4f& out) const;
    void CalculateProjectionMatrix(float nearPlane, float farPlane, float fieldOfView, float aspect,
                                   Matrix4x4f& out) const;
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    void UpdatePreviousViewProjection();
    // Copies out and back the view, projection and plain projection with
    // their implicit flags; restoring marks every matrix dirty.
    struct SavedMatrices
    {
        Matrix4x4f view, projection, plainProjection;
        bool implicitView, implicitProjection, implicitPlainProjection;
    };
    SavedMatrices SaveMatrices() const;
    void RestoreMatrices(const SavedMatrices& saved);
    // The transform moved: the view and world-to-clip matrices are dirty.
    void OnTransformChanged();

    // Stereo.
    bool GetStereoEnabled() const;
    int32_t GetSinglePassStereoMode() const;
    float GetStereoSeparation() const;
    bool IsStereoTarget() const { return m_StereoTarget; }
    void SetStereoTarget(bool value) { m_StereoTarget = value; }

    // Rectangles: the target in pixels (origin 0, 0), the viewport over it
    // clipped to it, the same in whole pixels, and the rectangle the camera
    // renders into.
    Rectf GetTargetSize() const;
    Rectf GetPixelRect(bool clipToTarget = true) const;
    RectInt GetRenderRectangle() const;
    Rectf GetRenderTargetRect() const;
    // 7 (the device's default HDR format) with hdr, else 0 (ARGB32).
    int32_t GetTargetColorFormat(bool hdr) const;

    // Coordinate conversions; `ok` (when given) says whether the
    // unprojection worked (a failure answers the zero point).
    Vector3f WorldToScreenPoint(const Vector3f& point, bool* ok = nullptr) const;
    Vector3f ScreenToWorldPoint(const Vector3f& point, bool* ok = nullptr) const;
    Ray ScreenPointToRay(const Vector2f& point) const;
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToScreenPoint(const Vector3f& point) const;
    Vector3f WorldToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToWorldPoint(const Vector3f& point) const;
    Ray ViewportPointToRay(const Vector2f& point) const;
    void CalculateFrustumCorners(const Rectf& viewport, float distance, int32_t eye, Vector3f out[4]) const;
    Vector3f ViewportToCameraPoint(const Vector3f& point) const;
    float GetFarPlaneWorldWidth() const;

    // Targets.
    RenderTexture* GetTargetTexture() const { return m_Settings.targetTexture.Resolve(); }
    void SetTargetTexture(RenderTexture* texture);
    RenderTexture* GetActiveTexture() const { return m_ActiveTexture; }
    void SetActiveTexture(RenderTexture* texture) { m_ActiveTexture = texture; }
    void SetTargetBuffers(int32_t count, const CameraRenderBuffer* colors, const CameraRenderBuffer& depth);
    void SetTargetBuffersInternal(RenderTexture* texture, int32_t count, const RenderSurfaceHandle* colors,
                                  RenderSurfaceHandle depth, RenderTexture* const* owners);
    // The release hooks of render textures: every camera rendering into the
    // texture falls back to the screen.
    static void OnTargetTextureReleased(RenderTexture& texture);
    static void OnRenderBufferReleased(RenderTexture& texture);
    std::vector<CoreString> GetCameraBufferWarnings() const;

    // Per-camera lists. The one-frame renderers queued for the next render
    // are released from `start` on.
    IntermediateRenderers& GetIntermediateRenderers() { return *m_IntermediateRenderers; }
    void ClearIntermediateRenderers(size_t start = 0);
    // The image effects of the camera's render loop (ImageFilters.cpp).
    void AddImageFilter(const ImageFilterEntry& entry);
    void RemoveImageFilter(const ImageFilterEntry& entry);
    void AddRenderCallback(CameraRenderCallback function, void* user, int32_t key);
    void RemoveRenderCallback(CameraRenderCallback function, void* user, int32_t key);
    void InvokeRenderCallbacks(int32_t key);
    // The command buffers of the camera's 23 events (CommandBuffer.h).
    CommandBufferList& GetCommandBuffers() { return *m_CommandBuffers; }
    const CommandBufferList& GetCommandBuffers() const { return *m_CommandBuffers; }
    // The targets command buffers name by built-in type: 1 the active render
    // texture, 2 the camera's active texture, the others the current camera
    // stack's built-in temporary of that index (null without a stack).
    RenderTexture* GetRenderTextureByIndex(int32_t index) const;

    void CopyFrom(const Camera& other);
    void UpdateVelocity();

    // Culling (CameraCulling.cpp, CullResults.h). Cull culls with the
    // camera's own parameters plus `extraFlags`; CustomCull is the body,
    // refused with an error while the camera is already culling.
    void Cull(CullResults& results, uint32_t extraFlags = 0);
    void CustomCull(const CameraCullingParameters& parameters, CullResults& results);
    void PrepareCullingParameters(const CameraCullingParameters& parameters, int32_t renderingPath,
                                  CullResults& results);
    static void CalculateCullingParameters(const Camera& camera, CullingSceneParams& params);
    // The six planes of `matrix`; near and far exact for an implicit view or
    // with `forceExact`, the far plane then moved out by `distance` (its
    // distance term before that in `farTerm`); otherwise `farTerm` is the
    // far plane's distance minus `distance`.
    void CalculateShadowFrustumPlanes(Plane* planes, const Matrix4x4f& matrix, float distance, float& farTerm,
                                      bool forceExact) const;

    // Rendering (CameraRender.cpp). The first form renders culled `results`
    // with the pass context and render-loop callback (null: the built-in
    // render loop) and the matrices (null: the camera's own); the second with
    // the global pass context and the built-in loop (the render manager's
    // form). An invalid or unculled camera renders nothing, silently; a
    // camera already rendering is refused with a warning.
    void Render(CullResults& results, ShadingContext& context, uint32_t renderFlags, CameraRenderLoopCallback callback,
                const CameraRenderMatrices* matrices = nullptr);
    void Render(CullResults& results, uint32_t renderFlags);
    // The steps of a render, in the order Render runs them.
    void SetupRenderState(CullResults& results, RenderSceneData& data, uint32_t renderFlags);
    void RenderDepthTexture(CullResults& results, RenderSceneData& data, ShadingContext& context, uint32_t renderFlags);
    void RenderDepthNormalsTexture(CullResults& results, RenderSceneData& data, ShadingContext& context,
                                   uint32_t renderFlags);
    void DoRender(CullResults& results, RenderSceneData& data, uint32_t renderFlags, CameraRenderLoopCallback callback);
    void PostRender(uint32_t renderFlags);
    void CleanupAfterRender(CullResults* results);
    // The camera's view and projection (the jittered one).
    CameraRenderMatrices GetCameraMatrices() const;
    // The camera's target, viewport (with kRenderFlagSetRenderTarget),
    // matrices and built-in shader values.
    void SetCameraShaderProps(ShadingContext& context, uint32_t renderFlags);
    void SetupCameraProperties(ShadingContext& context, const CameraRenderMatrices& matrices, uint32_t renderFlags);
    void SetBuiltinCameraShaderValues(ShadingContext& context, const CameraRenderMatrices& matrices);
    // Binds the active texture, else the camera's target buffers; whether
    // the bound colour surface is a back buffer.
    bool BindRenderTargets();
    // Single-pass stereo keywords and device mode for the flags; false when
    // the flags ask for none.
    bool SetStereoKeywords(uint32_t renderFlags, ShadingContext& context, GfxDevice& device);
    void ResetStereoKeywords(GfxDevice& device, ShadingContext& context, uint32_t renderFlags);
    void SetupStereoMatrices(GfxDevice& device, ShadingContext& context, uint32_t renderFlags);
    // The view and the projection (jittered or not) on the device.
    void ApplyMatricesToDevice(bool jittered) const;
    // Makes the camera current for immediate drawing.
    void SetupCurrent();

    // Clears the camera's target by its clear flags (the render loops call
    // it); `colorOnly` keeps depth and stencil.
    void Clear(bool colorOnly = false);
    // Clear flags 1 (skybox): depth and stencil with a skybox, else all; 3:
    // depth and stencil; 4: nothing; any other: colour, depth and stencil.
    static void ClearWithClearFlags(uint32_t clearFlags, const Rectf& rect, const ColorRGBAf& color, bool hasSkybox,
                                    bool colorOnly);
    // Clears `what` (GfxDevice clear bits) inside the rectangle.
    static void ClearRect(uint32_t what, const Rectf& rect, const ColorRGBAf& color);
    // The skybox material: the game object's enabled Skybox's, else the
    // render settings'; null when neither resolves.
    Material* GetSkyboxMaterial() const;
    // Only for clear flags 1 with a skybox material, between events 14 and
    // 15.
    void RenderSkybox();
    void RenderGUILayer(ShadingContext& context, uint32_t renderFlags);
    void RenderHalosAndFlares(CullResults& results, ShadingContext& context, uint32_t renderFlags);

    RenderLoop& GetRenderLoop() { return *m_RenderLoop; }
    const RenderLoop& GetRenderLoop() const { return *m_RenderLoop; }
    // The lights' shadow maps drawn in the current render, so that every
    // pass of the render reuses a light's map; emptied (its textures back
    // to the pool) by the clean-up after each render.
    ShadowMapCache* GetShadowMapCache() { return m_ShadowMapCache.get(); }
    // The depth and depth-normals textures of the render in progress.
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    bool IsRenderingHDR() const { return m_RenderingHDR; }
    // Rendering outside the camera loops (CameraScriptRender.cpp): once from
    // a script, in a stack of its own, saving and restoring the device and
    // render-manager state unless kRenderFlagDontRestore (a replacement
    // shader culls and draws with its tag, without pre/post-render
    // messages); and into the faces of `faceMask` of a readable Cubemap or a
    // cube render texture (false, with the reason logged, for any other
    // target). The copy-in of a stack's target (CameraStack.cpp): the first
    // camera of a stack drawing into an intermediate that clears nothing or
    // depth only starts from what its target holds.
    void RenderFromScript(uint32_t renderFlags, Shader* replacementShader, const char* replacementTag);
    bool RenderToCubemap(Texture* target, int32_t faceMask, int32_t cullingWordA = 0, int32_t cullingWordB = 0);
    void CopyStackTargetIntoCamera();

    bool IsRendering() const { return m_Rendering; }
    void SetRendering(bool value) { m_Rendering = value; }
    bool IsCulling() const { return m_Culling; }
    void SetCulling(bool value) { m_Culling = value; }

private:
    void LeaveAllCameraObjects();
    void MarkProjectionDirty();
    void ResetImplicitAspect();
    const Matrix4x4f& RefreshWorldToClip() const;
    Rectf ResolvedTargetRect() const;

    CameraSettings m_Settings;
    CameraRuntimeSettings m_Runtime;
    mutable CameraMatrices m_Matrices;

    struct RenderCallback
    {
        CameraRenderCallback function;
        void* user;
        int32_t key;
    };
    std::vector<RenderCallback> m_RenderCallbacks;
    std::unique_ptr<IntermediateRenderers> m_IntermediateRenderers;
    std::unique_ptr<CommandBufferList> m_CommandBuffers;
    RenderLoop* m_RenderLoop = nullptr;
    std::unique_ptr<ShadowMapCache> m_ShadowMapCache;
    RenderTexture* m_ActiveTexture = nullptr;
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormalsTexture = nullptr;
    bool m_RenderingHDR = false;
    bool m_Rendering = false;
    bool m_StereoTarget = false;
    bool m_Culling = false;
    int32_t m_AllCamerasIndex = -1;
};

// Every constructed camera until its clean-up.
const std::vector<Camera*>& AllCameraObjects();

// The camera being rendered (the render manager's current camera), or null;
// a destroyed camera reads as none.
Camera* GetCurrentCamera();
void SetCurrentCamera(Camera* camera);

// Fills the shader layer's ShaderCameraHooks from the cameras.
void InstallCameraShaderHooks();

// The built-in render loop for a culled camera (the default render-loop
// callback).
void DefaultRenderLoopCallback(Camera& camera, int32_t renderingPath, CullResults& results);

// Pixel-space drawing: the whole screen with an orthographic projection
// (0, width, 0, height, -1, 100) and an identity view; the same over `rect`
// on `device` (identity view with the flag); the device viewport from a
// rectangle in whole pixels.
void SetupScreenPixelMatrices();
// The screen's size in pixels (the camera services' screen, else the
// device's active target) that SetupScreenPixelMatrices covers.
void GetScreenPixelSize(int32_t& width, int32_t& height);
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool identityView);
void SetViewportRect(const Rectf& rect);
// Draws the camera's skybox into the current target (after clearing depth
// and stencil when asked); nothing without a camera or skybox material.
void ClearWithSkybox(bool clearDepth, Camera* camera);
