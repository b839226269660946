#pragma once

// The forward pass of a camera's render loop: one list of render objects
// (the opaque list on the forward and vertex-lit paths, the transparent list
// on every path, the objects a deferred path hands back) drawn pass by pass.
//
// RenderForwardObjects walks the list once on the main thread: per object it
// chooses the sub-shader (forward, else the vertex-lit fallback), appends the
// object's light block (ForwardLightsBlock.h) to one byte buffer, gathers the
// shadow receivers of its lights and emits one ForwardPassItem per shader
// pass the forward filter keeps. The items are sorted in a job; the sorted
// list is cut into chunks drawn as graphics jobs (ForwardObjectsJob,
// PerObjectPassJobs.h) through GfxDevice::ExecuteAsync, after the camera
// events 10 (opaque) or 16 (transparent) and before 11 or 17.
//
// Slot i of the light-block offsets always belongs to object i, drawn or not
// (an object without a usable sub-shader still owns its slot, never read).
//
// Shadows: receivers and the main shadowed light are gathered; each
// shadowed light takes its map from the camera's shadow-map cache or gets a
// shadow-map job, and before drawing the per-light set-up
// (ForwardShadows.h) draws or reuses the map and, for cascaded directional
// lights, collects the screen-space mask. The chunks then draw each receiver
// with its lights' maps, shadow keywords and constants (ForwardObjectsJob).
// Dynamic batching follows the build's setting (IsBuildDynamicBatchingEnabled).
//
// Lifetime: the ForwardShaderRenderLoop record of one call is counted; the
// draw jobs read it and its last reference goes to the device at the end, so
// a threaded device frees it after the recorded draws. Each chunk holds one
// reference on the render-loop context until its job finished.
//
// Threading: main thread; the sort and the chunk queue walk run as jobs, the
// chunks as graphics jobs.

#include <cstdint>

#include "Runtime/Cameras/TextureBindingInfo.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/HookMembers.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Lighting/LightProbeSampler.h"
#include "Runtime/RenderLoops/PerObjectPassJobs.h"
#include "Runtime/RenderLoops/RenderObjectData.h"
#include "Runtime/Shaders/GrabPass.h"

class Camera;
class CullResults;
class RenderTexture;
class ShadingContext;
class SubShader;
struct ForwardLightsBlock;
struct GraphicsCaps;
struct RenderLoopContext;
struct ShadowCullingInput;
struct LightRenderData;
struct ShadowJobData;
struct ShadowMapCacheEntry;
struct VisibleLightEntry;

// What the forward pass asks of the layers above the rendering library.
struct ForwardRenderingHooks
{
    // Whether a VR device is present, and its viewport hook, handed the
    // camera's viewport before opaque drawing (nothing without them).
    bool (*isVRDevicePresent)() = nullptr;
    void (*setVRViewport)(const Rectf& viewport) = nullptr;
};
// Null restores the defaults.
void SetForwardRenderingHooks(const ForwardRenderingHooks* hooks);
const ForwardRenderingHooks& GetForwardRenderingHooks();
ORVEX_HOOK_PROVIDERS(ForwardRenderingHooks, "a VR module (not built)")
ORVEX_HOOK_MEMBERS(ForwardRenderingHooks, isVRDevicePresent, setVRViewport)

void RenderForwardObjects(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
                          CullResults& results, bool opaquePass, bool noDynamicBatching, bool clearFirst,
                          uint32_t passFlags);

// One light whose shadows some forward receivers take.
struct ForwardShadowedLight
{
    const VisibleLightEntry* light = nullptr;
    TextureBindingInfo shadowMapTexture;
    RenderTexture* screenSpaceShadowTexture = nullptr;
    Matrix4x4f shadowMatrices;
    // Empty until a receiver is added.
    MinMaxAABB receiverBounds;
    // The camera's cached map of the light, or none.
    const ShadowMapCacheEntry* cachedShadow = nullptr;
    // One reference held; released by ReleaseShadowJobs.
    ShadowJobData* shadowJob = nullptr;
    bool releaseScreenSpaceTexture = false;
    // A map drawn here that the camera's cache did not take (no cache, or
    // the light already had an entry): back to the pool at the pass's end.
    RenderTexture* uncachedShadowMap = nullptr;
};

enum : uint32_t
{
    kForwardLoopNeedsShadowMaps = 1,
    kForwardLoopDynamicBatching = 2,
    kForwardLoopDrawing = 4,
    kForwardLoopSoftShadows = 8,
    kForwardLoopGrabPass = 16,
};

// The record of one RenderForwardObjects call.
struct ForwardShaderRenderLoop : GfxRefCountedObject
{
    explicit ForwardShaderRenderLoop(RenderLoopContext& loopContext);
    // Drops the lightmap data reference, the chunks and their context
    // references still held.
    ~ForwardShaderRenderLoop() override;
    ForwardShaderRenderLoop(const ForwardShaderRenderLoop&) = delete;
    ForwardShaderRenderLoop& operator=(const ForwardShaderRenderLoop&) = delete;

    RenderLoopContext& context;
    SharedLightmapData* lightmapData = nullptr;
    const VisibleLightEntry* mainShadowLight = nullptr;
    TextureBindingInfo spotCookieTexture;
    TextureBindingInfo attenuationTexture;
    dynamic_array<RenderObjectData> objects{kMemTempJobAlloc};
    dynamic_array<size_t> lightBlockOffsets{kMemTempJobAlloc};
    dynamic_array<uint8_t> lightBlocks{kMemTempJobAlloc};
    dynamic_array<ForwardPassItem> items{kMemTempJobAlloc};
    ForwardShadowedLight mainShadowedLight;
    dynamic_array<ForwardShadowedLight> additionalShadowedLights{kMemTempJobAlloc};
    float shadowFadeDistance = 0.0f;
    float shadowFadeRange = 0.0f;
    // The camera's far plane, taken at creation on the main thread: the
    // draw jobs' shadow fade reads it instead of the camera.
    float cameraFarPlane = 0.0f;
    int32_t shadowProjection = 0;
    GrabPassTextureMap grabPasses{kMemTempJobAlloc};
    LightProbeSampler lightProbeSampler;
    uint32_t flags = 0;

    // What the chunks draw with, and the chunks (owned here so that they
    // live until the device releases the loop).
    ForwardJobData jobData;
    dynamic_array<ForwardRenderChunk*> chunks{kMemTempJobAlloc};
    dynamic_array<int32_t> extraNodeQueues{kMemTempJobAlloc};
    JobFence sortFence;
    JobFence chunkQueueFence;

    // The main light that will have a shadow, or none.
    static const VisibleLightEntry* StartShadowMaps(ForwardShaderRenderLoop& loop, const VisibleLightEntry* mainLight,
                                                    CullResults& cullResults);
    static void PerformRendering(ForwardShaderRenderLoop& loop, const VisibleLightEntry* mainLight,
                                 const ShadowCullingInput& shadowCullingInput, bool noDynamicBatching, bool clearFirst,
                                 bool opaquePass, uint32_t passFlags);
    static void SetupShadowedLights(ForwardShaderRenderLoop& loop, const VisibleLightEntry* mainLight,
                                    uint32_t passFlags, const ShadowCullingInput& shadowCullingInput,
                                    ShadingContext& shading);
    // Draws the entry's map (or takes its cached one) into
    // `shadowMapTexture` and `shadowMatrices`; a cascaded directional light
    // gets its screen-space mask there instead. The new record goes into the
    // camera's cache. (ForwardShadows.cpp)
    static void SetupShadowedLight(ForwardShaderRenderLoop& loop, ForwardShadowedLight& entry, bool softShadows,
                                   ShadingContext& shading);
    // The light's screen-space mask from its shadow record, or null.
    static RenderTexture* CollectScreenSpaceShadows(const ForwardShaderRenderLoop& loop,
                                                    const ShadowMapCacheEntry& shadow, const VisibleLightEntry& light,
                                                    ShadingContext& shading);
    // "orvex_WorldToShadow0", "_ShadowMapTexture", the point light's
    // "_LightPositionRange", the fade vector in "orvex_LightmapFade" and
    // "_LightShadowData" and the four half-texel "_ShadowOffsets"; nothing
    // without a texture.
    static void SetShadowConstants(const ForwardShaderRenderLoop& loop, const LightRenderData& light,
                                   const TextureBindingInfo& shadowTexture, const Matrix4x4f& worldToShadow,
                                   ShadingContext& shading);
    static void DrawChunks(ForwardShaderRenderLoop& loop, bool opaquePass, int32_t shadowMaskMode,
                           ShadingContext& shading);
    static void EndRendering(ForwardShaderRenderLoop& loop);
    static void ReleaseShadowJobs(ForwardShaderRenderLoop& loop);
};

// Chunking of `itemCount` sorted items: one job with a grab pass, else
// `graphicsJobs` (at least 1); items per chunk the larger of `minItemsPerJob`
// and count / jobs + 1; at least one chunk.
struct ForwardChunking
{
    int32_t itemsPerChunk = 0;
    int32_t chunkCount = 0;
};
ForwardChunking ComputeForwardChunking(int32_t itemCount, int32_t graphicsJobs, int32_t minItemsPerJob, bool grabPass);

// Per chunk the first extra (projector) node not yet drawn, relative to the
// queue's first extra node, and the queue at its start: walks the sorted
// items with the projector nodes' render queues.
void AssignChunkQueueStarts(ForwardRenderChunk* const* chunks, int32_t chunkCount, const ForwardPassItem* items,
                            const RenderObjectData* objects, int32_t itemsPerChunk, int32_t queueRangeStart,
                            const int32_t* extraNodeQueues, int32_t extraNodeCount, bool disableQueueInterleave);

// The shadow fade inputs: the stable-fit sphere (w 1 when valid), the shadow
// distance and the fade range (the sphere radius when valid, else the
// distance).
void GetShadowFadeInput(const ShadowCullingInput& input, Vector4f& sphere, float& shadowDistance, float& fadeRange);
// p0 = 1 - strength; with R > 0: p1 = far / S, p2 = 1 / (0.2 S), p3 = -(R -
// 0.2 S) p2, so that 1 - clamp(d p2 + p3) runs from 1 at R - 0.2 S to 0 at
// R; otherwise p1 = +inf, p2 = 0, p3 = 1.
void CalculateShadowFadeParameters(float farPlane, float strength, float shadowDistance, float fadeRange,
                                   Vector4f& parameters);
// The fade value of an object at `distance` under those parameters.
float ShadowFadeAtDistance(const Vector4f& parameters, float distance);

bool IntersectsShadowReceiverVolume(const ShadowCullingInput& input, const AABB& bounds);
// Grows the light's entry by the bounds, or appends one; a spot or point
// light whose view depth minus its range exceeds the shadow distance gets
// none.
void AddShadowReceiverForLight(const AABB& bounds, const VisibleLightEntry& light, const Matrix4x4f& worldToCamera,
                               float shadowDistance, dynamic_array<ForwardShadowedLight>& list);
void AddShadowReceiversForAdditionalLights(const AABB& bounds, const ForwardLightsBlock& block,
                                           const VisibleLightEntry* mainLight, const Matrix4x4f& worldToCamera,
                                           float shadowDistance, dynamic_array<ForwardShadowedLight>& list);
// Grows a min-max box by a centre-extent box.
void EncapsulateAABB(MinMaxAABB& box, const AABB& bounds);

bool GetCurrentQualitySoftVegetation();
// The vertex-lit lightmap passes of the RGBM kind: the sampler count of the
// device is at least 3 and its sRGB read-write flag is set.
bool UseRGBMLightmapPasses(const GraphicsCaps& caps);
// The device sorts opaque geometry itself: OpenGL core (renderer 17), and
// Vulkan (renderer 21) on vendor 0x104A.
bool DeviceSortsOpaqueGeometry(int32_t renderer, const GraphicsCaps& caps);

// The forward pass filter: whether the pass of light mode `lightMode` is
// drawn for an object.
struct ForwardPassFilter
{
    bool vertexLit = false;
    bool staticLightmap = false;
    bool rgbm = false;
    bool hasAdditionalLights = false;
    bool softVegetation = false;
    bool Accepts(int32_t lightMode, uint32_t passFlags) const;
};
