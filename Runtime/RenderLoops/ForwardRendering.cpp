/*
 * Draws a list of objects with forward lighting, once for opaque and once for transparent queues.
 * On the main thread RenderForwardObjects copies the objects, picks each one's sub-shader, builds
 * its block of lights, gathers the bounds that receive shadows and turns accepted shader passes
 * into items. A job then sorts the items while PerformRendering sets up shadow maps, clears and
 * fires camera events; the chunks drawn through the device wait for that sort. A reference-counted
 * loop record holds what the jobs read, so its arrays must not grow once the sort is scheduled.
 * EndRendering returns temporary buffers and gives up the loop's reference, after which the loop
 * must not be touched.
 */
#include "Runtime/RenderLoops/ForwardRendering.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraEvents.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ForwardLightsBlock.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderNodeLighting.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/ShadowCullingInput.h"
#include "Runtime/RenderLoops/ForwardShadows.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/RenderLoops/RenderObjectBatcher.h"
#include "Runtime/RenderLoops/ShadowCasterCulling.h"
#include "Runtime/RenderLoops/ShadowMapSetup.h"
#include "Runtime/RenderLoops/ShadowProjections.h"
#include "Runtime/Renderers/LightmapData.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
ForwardRenderingHooks s_Hooks;

// Indices 0xFFFE and 0xFFFF both count as having no static lightmap, so 0xFFFD is the highest
// index that selects one.
constexpr uint16_t kNoStaticLightmap = 0xFFFE;

bool HasStaticLightmap(const RenderNode& node)
{
    return node.sceneRecord.lightmapIndex < kNoStaticLightmap;
}

// Accepts null, so an object's main light can be passed straight from its light block even when it
// has none.
bool CastsShadows(const VisibleLightEntry* light)
{
    return light != nullptr && light->lightData != nullptr && light->lightData->m_Shadows.type != 0;
}

// Lights are matched by address, not by content, so the visible-light entries must stay where they
// are while the list is in use. Returns null when the light has no entry yet.
ForwardShadowedLight* FindShadowedLight(dynamic_array<ForwardShadowedLight>& list, const VisibleLightEntry& light)
{
    for (ForwardShadowedLight& entry : list)
        if (entry.light == &light)
            return &entry;
    return nullptr;
}

// Parameters for one run of SortItemsJob. The job deletes the record itself, so whoever schedules
// it must not keep or reuse the pointer.
struct SortJobData
{
    ForwardShaderRenderLoop* loop;
    bool opaquePass;
    bool bucketing;
};

// Sorts the loop's items in place on a worker. From scheduling until the sort fence completes, no
// other code may reorder or add items, or change the objects the sort compares.
void SortItemsJob(void* userData)
{
    SortJobData* data = static_cast<SortJobData*>(userData);
    ForwardShaderRenderLoop& loop = *data->loop;
    ForwardPassItem* first = loop.items.data();
    SortForwardPassItems(first, first + loop.items.size(), loop.objects.data(), loop.jobData.nodes, data->opaquePass,
                         data->bucketing);
    ORVEX_DELETE(data, kMemTempJobAlloc);
}

struct ChunkQueueJobData
{
    ForwardShaderRenderLoop* loop;
    int32_t queueRangeStart;
    int32_t itemsPerChunk;
};

// Needs the final item order, so it is scheduled to depend on the sort. It writes the starting
// queue and extra node into each chunk, which is why the chunk draws then wait on this job's fence
// instead of the sort's.
void ChunkQueueJob(void* userData)
{
    ChunkQueueJobData* data = static_cast<ChunkQueueJobData*>(userData);
    ForwardShaderRenderLoop& loop = *data->loop;
    const ForwardJobData& job = loop.jobData;
    AssignChunkQueueStarts(loop.chunks.data(), int32_t(loop.chunks.size()), loop.items.data(), loop.objects.data(),
                           data->itemsPerChunk, data->queueRangeStart, job.extraNodeQueues, job.extraNodeCount,
                           job.disableQueueInterleave);
    ORVEX_DELETE(data, kMemTempJobAlloc);
}

// The async context the device hands over is one of the loop's chunks, because DrawChunks passes
// its chunk array as the context array. The loop is shared by the chunk jobs and therefore read as
// const.
void ForwardChunkJob(GfxDeviceAsyncContext* context, void* userData)
{
    ForwardRenderChunk& chunk = *static_cast<ForwardRenderChunk*>(context);
    const ForwardShaderRenderLoop& loop = *static_cast<const ForwardShaderRenderLoop*>(userData);
    ForwardObjectsJob(chunk, loop.jobData);
}
} // namespace

// The hooks are copied, so the caller's structure need not outlive the call. Passing null puts the
// default hooks back.
void SetForwardRenderingHooks(const ForwardRenderingHooks* hooks)
{
    s_Hooks = hooks != nullptr ? *hooks : ForwardRenderingHooks();
}

const ForwardRenderingHooks& GetForwardRenderingHooks()
{
    return s_Hooks;
}

// --- Small rules ---------------------------------------------------------

bool ForwardPassFilter::Accepts(int32_t lightMode, uint32_t passFlags) const
{
    // Tested before the light mode, so a soft-vegetation pass is dropped when the quality level
    // turns the feature off even if its mode is "always".
    if ((passFlags & kPassFlagSoftVegetation) != 0 && !softVegetation)
        return false;
    if (lightMode == kLightModeAlways)
        return true;
    // Outside vertex lighting the base pass is accepted unconditionally, while the additive pass
    // needs at least one additional light; without one it would only cost a draw.
    if (!vertexLit)
        return lightMode == kLightModeForwardBase || (lightMode == kLightModeForwardAdd && hasAdditionalLights);
    // The three vertex-lit modes exclude each other: a node without a static lightmap takes
    // Vertex, and a lightmapped node takes VertexLM or VertexLMRGBM depending on rgbm. Forward
    // base and add passes are rejected here.
    switch (lightMode)
    {
    case kLightModeVertex:
        return !staticLightmap;
    case kLightModeVertexLM:
        return staticLightmap && !rgbm;
    case kLightModeVertexLMRGBM:
        return staticLightmap && rgbm;
    default:
        return false;
    }
}

bool GetCurrentQualitySoftVegetation()
{
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr && quality->GetCurrent().softVegetation;
}

bool UseRGBMLightmapPasses(const GraphicsCaps& caps)
{
    return caps.maxSamplers >= 3 && caps.hasSRGBReadWrite;
}

bool DeviceSortsOpaqueGeometry(int32_t renderer, const GraphicsCaps& caps)
{
    return renderer == kGfxRendererOpenGLCore || (renderer == kGfxRendererVulkan && caps.isVendor104A);
}

// The extent is half the box's size, so centre minus and plus extent are two opposite corners, and
// these are enough to grow an axis-aligned box.
void EncapsulateAABB(MinMaxAABB& box, const AABB& bounds)
{
    box.Encapsulate(bounds.m_Center - bounds.m_Extent);
    box.Encapsulate(bounds.m_Center + bounds.m_Extent);
}

// The w component tells whether the sphere is valid. The fade ends at the sphere's radius when
// there is one, else at the shadow distance.
void GetShadowFadeInput(const ShadowCullingInput& input, Vector4f& sphere, float& shadowDistance, float& fadeRange)
{
    sphere =
        Vector4f(input.sphereCentre.x, input.sphereCentre.y, input.sphereCentre.z, input.sphereValid ? 1.0f : 0.0f);
    shadowDistance = input.shadowDistance;
    fadeRange = input.sphereValid ? input.sphereRadius : input.shadowDistance;
}

// Produces a line z * distance + w that runs from 0 to 1 across the last fifth of the shadow
// distance. With shadow distance and fade range both 100, the band is 20 and the start 80, giving
// z = 0.05 and w = -4; distance 90 then yields 0.5.
void CalculateShadowFadeParameters(float farPlane, float strength, float shadowDistance, float fadeRange,
                                   Vector4f& parameters)
{
    parameters.x = 1.0f - strength;
    const float band = 0.2f * shadowDistance;
    // Without a fade band (no shadow distance) the fade would divide by
    // zero: such a range fades as if it had none.
    if (fadeRange > 0.0f && band > 0.0f)
    {
        const float start = fadeRange - band;
        parameters.y = farPlane / shadowDistance;
        parameters.z = 1.0f / (fadeRange - start);
        parameters.w = -start * parameters.z;
    }
    else
    {
        // With z = 0 and w = 1 the line is 1 at every finite distance, so ShadowFadeAtDistance
        // returns 0 throughout.
        parameters.y = std::numeric_limits<float>::infinity();
        parameters.z = 0.0f;
        parameters.w = 1.0f;
    }
}

// Returns 1 before the fade starts and 0 from its end on. With z = 0.05 and w = -4, distance 60
// gives t = -1 and so 1, distance 90 gives 0.5, and distance 120 gives t = 2, clamped to 1, and so
// 0.
float ShadowFadeAtDistance(const Vector4f& parameters, float distance)
{
    // The test below is written as a negated comparison because a NaN fails every ordered
    // comparison; it thus enters the same branch as negative values and is told apart there.
    const float t = distance * parameters.z + parameters.w;
    // NaN (an unusable distance) counts as beyond the fade.
    if (!(t >= 0.0f))
        return t < 0.0f ? 1.0f : 0.0f;
    return 1.0f - std::min(t, 1.0f);
}

bool IntersectsShadowReceiverVolume(const ShadowCullingInput& input, const AABB& bounds)
{
    // A centre inside the sphere settles the answer cheaply; otherwise the box's closest distance
    // decides, so a large box whose centre lies outside can still count.
    if (input.sphereValid)
    {
        const Vector3f d = bounds.m_Center - input.sphereCentre;
        if (Dot(d, d) < input.sphereRadiusSquared)
            return true;
        return CalculateSqrDistance(input.sphereCentre, bounds) <= input.sphereRadiusSquared;
    }
    const Plane& plane = input.shadowPlanes[kPlaneFar];
    const Vector3f& n = plane.normal;
    // Projects the half-extents on the plane normal, the furthest the box reaches towards the
    // positive side. With normal (0, 0, 1), z extent 2 and centre distance -1.5 the sum is 0.5 and
    // the box counts; at -3 it is -1 and the box is rejected.
    const float reach =
        std::fabs(n.x) * bounds.m_Extent.x + std::fabs(n.y) * bounds.m_Extent.y + std::fabs(n.z) * bounds.m_Extent.z;
    return plane.GetDistanceToPoint(bounds.m_Center) + reach >= 0.0f;
}

void AddShadowReceiverForLight(const AABB& bounds, const VisibleLightEntry& light, const Matrix4x4f& worldToCamera,
                               float shadowDistance, dynamic_array<ForwardShadowedLight>& list)
{
    // A light already in the list only has its bounds grown; the distance test further down
    // applies to lights not yet recorded.
    if (ForwardShadowedLight* entry = FindShadowedLight(list, light))
    {
        EncapsulateAABB(entry->receiverBounds, bounds);
        return;
    }
    if (light.lightType != kLightDirectional && light.lightData != nullptr)
    {
        const Vector3f position = light.lightData->GetWorldPosition();
        // The view looks along negative z, so the negated third row of the view transform gives
        // the light's depth in front of the camera. Depth 120 with range 15 reaches back to 105
        // and is skipped at shadow distance 100; range 25 reaches 95 and is kept. Directional
        // lights have no such limit.
        const float depth = -(worldToCamera.Get(2, 0) * position.x + worldToCamera.Get(2, 1) * position.y +
                              worldToCamera.Get(2, 2) * position.z + worldToCamera.Get(2, 3));
        if (depth - light.lightData->GetEffectiveRange() > shadowDistance)
            return;
    }
    ForwardShadowedLight& entry = list.emplace_back();
    entry.light = &light;
    EncapsulateAABB(entry.receiverBounds, bounds);
}

void AddShadowReceiversForAdditionalLights(const AABB& bounds, const ForwardLightsBlock& block,
                                           const VisibleLightEntry* mainLight, const Matrix4x4f& worldToCamera,
                                           float shadowDistance, dynamic_array<ForwardShadowedLight>& list)
{
    const VisibleLightEntry* const* lights = block.GetLights();
    for (int32_t i = 0; i < block.additionalLightCount; ++i)
    {
        const VisibleLightEntry* light = lights[i];
        // The main light is passed over because it has a record of its own outside this list. With
        // a null main light nothing is passed over for that reason.
        if (!CastsShadows(light) || light->castsVisibleShadows == 0 || light == mainLight)
            continue;
        AddShadowReceiverForLight(bounds, *light, worldToCamera, shadowDistance, list);
    }
}

// Adding 1 to the share per job keeps the chunk count from exceeding the job count. 1000 items, 4
// jobs and a minimum of 64 give 251 items per chunk and 4 chunks, the last with 247. A grab pass
// forces one chunk, and an empty list still yields one empty chunk.
ForwardChunking ComputeForwardChunking(int32_t itemCount, int32_t graphicsJobs, int32_t minItemsPerJob, bool grabPass)
{
    const int32_t jobs = grabPass ? 1 : std::max(graphicsJobs, 1);
    ForwardChunking chunking;
    chunking.itemsPerChunk = std::max(std::max(minItemsPerJob, 1), itemCount / jobs + 1);
    chunking.chunkCount = std::max(1, (itemCount + chunking.itemsPerChunk - 1) / chunking.itemsPerChunk);
    return chunking;
}

// Walks the sorted items once, tracking the highest queue reached and how many extra nodes lie at
// or below it, and stores both in each chunk as it starts. This lets a chunk begin drawing without
// knowing what earlier chunks did. The extra-node queues must be ascending, since the cursor stops
// at the first one above the item's queue.
void AssignChunkQueueStarts(ForwardRenderChunk* const* chunks, int32_t chunkCount, const ForwardPassItem* items,
                            const RenderObjectData* objects, int32_t itemsPerChunk, int32_t queueRangeStart,
                            const int32_t* extraNodeQueues, int32_t extraNodeCount, bool disableQueueInterleave)
{
    int32_t queue = queueRangeStart;
    int32_t cursor = 0;
    const int32_t itemCount = chunkCount > 0 ? chunks[chunkCount - 1]->end : 0;
    for (int32_t i = 0; i < itemCount; ++i)
    {
        const int32_t chunk = itemsPerChunk > 0 ? i / itemsPerChunk : 0;
        // The state is stored before the chunk's first item is counted. With item queues 2000,
        // 2000, 2450, 2450, two per chunk, range start 0 and extra queues 1000 and 2100, chunk 1
        // gets queue 2000 and extra node 1, leaving the 2100 node for it to draw.
        if (chunk < chunkCount && i == chunks[chunk]->first)
        {
            chunks[chunk]->firstExtraNode = cursor;
            chunks[chunk]->queueAtStart = queue;
        }
        const int32_t itemQueue = objects[items[i].objectIndex].renderQueue;
        if (itemQueue > queue)
        {
            // With interleaving disabled the cursor stays at 0, so every chunk starts from the
            // first extra node.
            if (!disableQueueInterleave && extraNodeQueues != nullptr)
                while (cursor < extraNodeCount && extraNodeQueues[cursor] <= itemQueue)
                    ++cursor;
            queue = itemQueue;
        }
    }
}

// --- The loop record -----------------------------------------------------

ForwardShaderRenderLoop::ForwardShaderRenderLoop(RenderLoopContext& loopContext) : context(loopContext)
{
    // This first reference belongs to the pass that creates the loop; EndRendering gives it up
    // through the device.
    refCount = 1;
    // Must name the same memory label the loop is allocated with in RenderForwardObjects.
    memoryLabel = kMemTempJobAlloc;
    mainShadowedLight.receiverBounds.Init();
    if (loopContext.camera != nullptr)
        cameraFarPlane = loopContext.camera->GetProjectionFar();
}

ForwardShaderRenderLoop::~ForwardShaderRenderLoop()
{
    // The loop owns its chunks. They are deleted only here, not after the draw call, because chunk
    // jobs may still be using them when the dispatch returns.
    for (ForwardRenderChunk* chunk : chunks)
        ORVEX_DELETE(chunk, kMemTempJobAlloc);
    if (lightmapData != nullptr)
        ReleaseLightmapData(lightmapData);
}

// Gives each shadowed light either its cached shadow map or a new shadow job. Returns the main
// light, or null when it got neither, so that later steps treat the frame as having no main shadow
// light. Receiver bounds must be complete before this runs.
const VisibleLightEntry* ForwardShaderRenderLoop::StartShadowMaps(ForwardShaderRenderLoop& loop,
                                                                  const VisibleLightEntry* mainLight,
                                                                  CullResults& cullResults)
{
    const ShadowMapCache* cache = loop.context.cameraShadowCache;
    const auto start = [&](ForwardShadowedLight& entry)
    {
        // A light without light data is looked up under id 0.
        const int32_t id = entry.light->lightData != nullptr ? entry.light->lightData->m_OwnerInstanceID : 0;
        entry.cachedShadow = FindInShadowMapCache(cache, id);
        if (entry.cachedShadow != nullptr)
        {
            entry.shadowMapTexture.Init(entry.cachedShadow->texture, false);
            entry.shadowMatrices = entry.cachedShadow->worldToShadow[0];
            return;
        }
        // Widens the bounds by 0.01 on each side, so a perfectly flat receiver still has a volume
        // 0.02 thick. The change is made in place, so this step must run once per entry. A cached
        // light returns earlier and keeps its bounds as they were.
        MinMaxAABB& bounds = entry.receiverBounds;
        const Vector3f margin(0.01f, 0.01f, 0.01f);
        bounds.m_Min = bounds.m_Min - margin;
        bounds.m_Max = bounds.m_Max + margin;
        entry.shadowJob = SetupShadowMapJob(cullResults, *entry.light, bounds);
    };
    if (mainLight != nullptr)
    {
        loop.mainShadowedLight.light = mainLight;
        start(loop.mainShadowedLight);
        if (loop.mainShadowedLight.cachedShadow == nullptr && loop.mainShadowedLight.shadowJob == nullptr)
            mainLight = nullptr;
    }
    // A light can be in this list and also be the main one: an early object may record it as an
    // additional light before a later object makes it the main light. Skipping it avoids a second
    // shadow job for the same light.
    for (ForwardShadowedLight& entry : loop.additionalShadowedLights)
        if (entry.light != loop.mainShadowedLight.light)
            start(entry);
    return mainLight;
}

void ForwardShaderRenderLoop::SetupShadowedLights(ForwardShaderRenderLoop& loop, const VisibleLightEntry* mainLight,
                                                  uint32_t passFlags, const ShadowCullingInput& shadowCullingInput,
                                                  ShadingContext& shading)
{
    ClearShadowKeywords(shading);
    if (AreSoftShadowsAllowedForCurrentQuality())
        loop.flags |= kForwardLoopSoftShadows;
    // Set from the presence of shadowed lights, not from the outcome of their set-up, so the
    // camera state is restored below in either case.
    if (mainLight != nullptr || !loop.additionalShadowedLights.empty())
        loop.flags |= kForwardLoopNeedsShadowMaps;
    Vector4f sphere;
    // Only the distance and range are kept on the loop; the sphere is a by-product of the shared
    // helper here.
    GetShadowFadeInput(shadowCullingInput, sphere, loop.shadowFadeDistance, loop.shadowFadeRange);
    const bool soft = (loop.flags & kForwardLoopSoftShadows) != 0;
    if (mainLight != nullptr)
        SetupShadowedLight(loop, loop.mainShadowedLight, soft, shading);
    for (ForwardShadowedLight& entry : loop.additionalShadowedLights)
        SetupShadowedLight(loop, entry, soft, shading);
    // Shadow set-up can leave another target and other shadow keywords behind. The camera's
    // properties and render target are set again and the keywords cleared, so that the clear and
    // draws that follow reach the camera's target.
    if ((loop.flags & kForwardLoopNeedsShadowMaps) != 0)
    {
        loop.context.camera->SetCameraShaderProps(shading, passFlags | kRenderFlagSetRenderTarget);
        ClearShadowKeywords(shading);
    }
}

void ForwardShaderRenderLoop::DrawChunks(ForwardShaderRenderLoop& loop, bool opaquePass, int32_t shadowMaskMode,
                                         ShadingContext& shading)
{
    // The opaque and transparent ranges meet at kRenderQueueOpaqueLast + 1, so no queue value
    // belongs to both.
    const int32_t rangeStart = opaquePass ? 0 : kRenderQueueOpaqueLast + 1;
    const int32_t rangeEnd = opaquePass ? kRenderQueueOpaqueLast + 1 : 5000;
    GfxDevice& device = GetGfxDevice();
    // The sort may still be running here. Reading the count is fine because sorting reorders items
    // without changing how many there are.
    const int32_t itemCount = int32_t(loop.items.size());
    const ForwardChunking chunking =
        ComputeForwardChunking(itemCount, device.GetParallelJobCount(itemCount), device.GetMinItemsPerJob(),
                               (loop.flags & kForwardLoopGrabPass) != 0);
    const RenderNodeQueue& queue = *loop.context.renderNodeQueue;
    loop.chunks.reserve(size_t(chunking.chunkCount));
    for (int32_t c = 0; c < chunking.chunkCount; ++c)
    {
        ForwardRenderChunk* chunk = ORVEX_NEW(ForwardRenderChunk, kMemTempJobAlloc);
        // Each chunk gets its own copy of the shading state, so jobs cannot disturb one another.
        // State set after this point does not reach the chunks, so everything they need must be
        // set before DrawChunks.
        chunk->shadingContext.CopyFrom(shading);
        // Each chunk takes its own reference on the loop context, since its job may run after the
        // caller has let go of it.
        loop.context.AddRef();
        chunk->loopContext = &loop.context;
        chunk->first = std::min(c * chunking.itemsPerChunk, itemCount);
        chunk->end = std::min(chunk->first + chunking.itemsPerChunk, itemCount);
        // These starting values are already right for a single chunk; with several chunks and
        // extra nodes, ChunkQueueJob overwrites them.
        chunk->firstExtraNode = 0;
        chunk->queueAtStart = rangeStart;
        chunk->queueRangeEnd = rangeEnd;
        chunk->lastChunk = c == chunking.chunkCount - 1;
        loop.chunks.push_back(chunk);
    }
    loop.jobData.shadowMaskModeIs1 = shadowMaskMode == 1;

    JobFence* fence = &loop.sortFence;
    // The extra job is worth scheduling only when a chunk can start in the middle of the list.
    // Waiting on its fence also covers the sort, because it depends on the sort fence.
    if (queue.GetExtraNodeCount() != 0 && itemCount > 0 && chunking.chunkCount > 1)
    {
        ChunkQueueJobData* job = ORVEX_NEW(ChunkQueueJobData, kMemTempJobAlloc,
                                           ChunkQueueJobData{&loop, rangeStart, chunking.itemsPerChunk});
        ScheduleJobDepends(loop.chunkQueueFence, &ChunkQueueJob, job, loop.sortFence);
        fence = &loop.chunkQueueFence;
    }
    // The cast treats an array of chunk pointers as an array of context pointers, so the context
    // base must stay at the very start of ForwardRenderChunk.
    device.ExecuteAsync(int32_t(loop.chunks.size()), &ForwardChunkJob,
                        reinterpret_cast<GfxDeviceAsyncContext**>(loop.chunks.data()), &loop, fence);
}

void ForwardShaderRenderLoop::ReleaseShadowJobs(ForwardShaderRenderLoop& loop)
{
    if (loop.mainShadowedLight.shadowJob != nullptr)
        loop.mainShadowedLight.shadowJob->Release();
    // Cleared after release, so a repeated call does not release the job twice.
    loop.mainShadowedLight.shadowJob = nullptr;
    for (ForwardShadowedLight& entry : loop.additionalShadowedLights)
    {
        if (entry.shadowJob != nullptr)
            entry.shadowJob->Release();
        entry.shadowJob = nullptr;
    }
}

void ForwardShaderRenderLoop::EndRendering(ForwardShaderRenderLoop& loop)
{
    const bool stereo = loop.context.camera->GetStereoEnabled();
    // Returns one light's temporary buffers to the pool. The screen-space texture goes back here
    // only for a stereo camera and when the entry is marked for it; a cached shadow map is not
    // returned. The pointers are cleared in every case.
    const auto giveBack = [stereo](ForwardShadowedLight& entry)
    {
        RenderBufferManager& pool = GetRenderBufferManager();
        if (stereo && entry.releaseScreenSpaceTexture && entry.screenSpaceShadowTexture != nullptr)
            pool.ReleaseTempBuffer(entry.screenSpaceShadowTexture);
        entry.screenSpaceShadowTexture = nullptr;
        entry.releaseScreenSpaceTexture = false;
        if (entry.uncachedShadowMap != nullptr)
            pool.ReleaseTempBuffer(entry.uncachedShadowMap);
        entry.uncachedShadowMap = nullptr;
    };
    giveBack(loop.mainShadowedLight);
    for (ForwardShadowedLight& entry : loop.additionalShadowedLights)
        giveBack(entry);
    ReleaseShadowJobs(loop);
    // Must stay last: the steps above still use the loop, and this gives up the reference that
    // keeps it alive on this thread. The device does the release so that a threaded device can
    // hold on to the loop until its recorded draws are done.
    GetGfxDevice().ReleaseSharedData(&loop);
}

// The order matters: shadow set-up comes first because it may change the target, then the clear,
// then callbacks and events, then the chunks, and finally the release of the loop.
void ForwardShaderRenderLoop::PerformRendering(ForwardShaderRenderLoop& loop, const VisibleLightEntry* mainLight,
                                               const ShadowCullingInput& shadowCullingInput, bool noDynamicBatching,
                                               bool clearFirst, bool opaquePass, uint32_t passFlags)
{
    ShadingContext* global = ShadingContext::GetGlobal();
    ShadingContext fallback;
    // Without a global shading context the pass works on an empty local one, which lives until the
    // function returns; the chunks keep copies of it.
    ShadingContext& shading = global != nullptr ? *global : fallback;
    Camera& camera = *loop.context.camera;
    GfxDevice& device = GetGfxDevice();

    // The screen-space shadow collection of the set-up reads the defaults.
    const RenderSettings* settings = GetRenderSettings();
    loop.spotCookieTexture.Init(settings != nullptr ? settings->GetSpotCookie() : nullptr, true);
    loop.attenuationTexture.Init(GetAttenuationTexture(), true);
    SetupShadowedLights(loop, mainLight, passFlags, shadowCullingInput, shading);
    const LightmapSettings* lightmaps = GetLightmapSettings();
    const int32_t shadowMaskMode = lightmaps != nullptr ? lightmaps->GetShadowMaskMode() : 0;
    if (lightmaps != nullptr)
        SetLightmapDecodeValues(lightmaps->GetLightmapDecodeValues(), lightmaps->GetDynamicLightmapDecodeValues(0),
                                shading);
    // Set after the shadow set-up, so that the clear, callbacks and events below work with the
    // camera's own view.
    device.SetViewMatrix(loop.context.worldToCameraMatrix);
    if (clearFirst)
    {
        camera.Clear();
        DrawVROcclusionMesh(camera);
    }
    else
        device.ClearActiveSurfaceContentFlags(); // drawn over what the target holds
    if (settings != nullptr)
        settings->SetupAmbient();
    // Both hooks are checked for null before use, so the pass also runs when no hooks were
    // installed.
    if (opaquePass && (passFlags & 0x80) == 0 && s_Hooks.isVRDevicePresent != nullptr && s_Hooks.isVRDevicePresent() &&
        s_Hooks.setVRViewport != nullptr)
        s_Hooks.setVRViewport(camera.GetPixelRect());
    // The camera's render callbacks: key 1 before the opaque pass, 0 before
    // the transparent one, 2 after it.
    camera.InvokeRenderCallbacks(opaquePass ? 1 : 0);
    ExecuteCameraEvent(camera, opaquePass ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha,
                       *loop.context.commandBufferNodeQueue);

    // Batching is skipped when the shading context uses graphics jobs. The flag has to be decided
    // before jobData copies it a few lines further on.
    if (IsBuildDynamicBatchingEnabled() && !noDynamicBatching && !shading.graphicsJobs)
        loop.flags |= kForwardLoopDynamicBatching;
    loop.flags |= kForwardLoopDrawing;
    // Null when the main light got no shadow map, which the chunks must see before they are
    // dispatched.
    loop.mainShadowLight = mainLight;
    loop.jobData.defaultSpotCookie = loop.spotCookieTexture;
    loop.jobData.defaultFalloff = loop.attenuationTexture;
    loop.jobData.dynamicBatching = (loop.flags & kForwardLoopDynamicBatching) != 0;

    DrawChunks(loop, opaquePass, shadowMaskMode, shading);

    // Puts the camera's view back after the draws, for the callbacks and events that follow.
    device.SetViewMatrix(loop.context.worldToCameraMatrix);
    if (!opaquePass)
        camera.InvokeRenderCallbacks(2);
    ExecuteCameraEvent(camera, opaquePass ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha,
                       *loop.context.commandBufferNodeQueue);
    EndRendering(loop);
}

// --- The pass --------------------------------------------------------------

void RenderForwardObjects(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
                          CullResults& results, bool opaquePass, bool noDynamicBatching, bool clearFirst,
                          uint32_t passFlags)
{
    // Checked before anything is allocated, so there is nothing to free on this path. The target
    // is not cleared either, even with clearFirst.
    if (context.camera == nullptr || context.renderNodeQueue == nullptr || context.renderSceneData == nullptr)
        return;
    Camera& camera = *context.camera;
    RenderSceneData& scene = *context.renderSceneData;
    const QualitySettings* quality = GetQualitySettings();
    // Stands in when there are no quality settings. It must live as long as `level`, which may
    // refer to it.
    const QualitySetting defaults;
    const QualitySetting& level = quality != nullptr ? quality->GetCurrent() : defaults;
    const bool softVegetation = level.softVegetation;
    const int32_t renderingPath = context.cullingParameters.renderingPath;
    const bool vertexLitPath = renderingPath == 0;
    float shadowDistance = quality != nullptr ? quality->GetShadowDistance() : 0.0f;
    // Only the opaque pass gathers receivers; the transparent pass therefore finds no main shadow
    // light and starts no shadow maps.
    bool gatherReceivers = opaquePass && AreShadowsEnabled(true);
    const bool rgbm = UseRGBMLightmapPasses(GetGraphicsCaps());

    // Starts with one reference, which PerformRendering gives up at its end; no return lies
    // between here and that call.
    ForwardShaderRenderLoop* loop = ORVEX_NEW_ALIGNED(ForwardShaderRenderLoop, kMemTempJobAlloc, 16, context);
    // The pass works on its own copy because it writes the chosen sub-shader into the objects and
    // the jobs read them after the caller's list may have changed.
    loop->objects.resize_uninitialized(objects.size());
    std::copy(objects.begin(), objects.end(), loop->objects.begin());
    loop->lightBlockOffsets.reserve(objects.size());
    // Only a reservation to limit reallocation. The buffer may still move while growing, which is
    // why blocks are remembered by offset and not by pointer.
    loop->lightBlocks.reserve(objects.size() * kForwardLightsBlockReserve);
    loop->shadowProjection = level.shadowProjection;
    loop->lightProbeSampler = scene.lightProbeSampler;
    // Balanced by ReleaseLightmapData in the loop's destructor.
    loop->lightmapData = AcquireLightmapData(scene.lightmapData);
    loop->flags &= ~kForwardLoopGrabPass;

    PerObjectLightContext lightContext;
    lightContext.pixelLightCount = level.pixelLightCount;
    lightContext.sampler = loop->lightProbeSampler;
    if (const RenderSettings* settings = GetRenderSettings())
        lightContext.ambientProbe = settings->GetAmbientProbeForRendering();
    // Vertex lighting has no per-pixel lights and no shadows, so these settings override the
    // quality level for the whole pass.
    if (vertexLitPath)
    {
        lightContext.pixelLightCount = 0;
        shadowDistance = 0.0f;
        gatherReceivers = false;
    }
    const bool allowBlendProbes = loop->lightProbeSampler.HasTetrahedra();
    const bool allowSingleProbe = loop->lightProbeSampler.HasProbes();

    // The per-node light lists are filled by a job; they must be finished before the first GetList
    // below.
    SyncFence(scene.nodeLights.fence);

    const LightmapSettings* lightmaps = GetLightmapSettings();
    const bool fadeByDistance = lightmaps != nullptr && lightmaps->GetShadowMaskMode() == 2;
    Vector4f fadeParameters(0.0f, 0.0f, 0.0f, 0.0f);
    if (fadeByDistance)
    {
        Vector4f sphere;
        float distance = 0.0f;
        float range = 0.0f;
        GetShadowFadeInput(context.shadowCullingInput, sphere, distance, range);
        // The strength of 1 affects only the x component, which ShadowFadeAtDistance does not
        // read.
        CalculateShadowFadeParameters(camera.GetSettings().farClip, 1.0f, distance, range, fadeParameters);
    }

    const RenderNode* nodes = context.renderNodeQueue->GetNodes();
    const int32_t nodeCount = context.renderNodeQueue->GetNodeCount();
    const VisibleLightEntry* mainShadowLight = nullptr;
    const int32_t objectCount = int32_t(loop->objects.size());
    for (int32_t i = 0; i < objectCount; ++i)
    {
        RenderObjectData& object = loop->objects[size_t(i)];
        // Pushed before the first possible skip, so that offsets and objects keep the same
        // indices. An object skipped below adds no items, so its placeholder offset goes with
        // nothing to draw.
        loop->lightBlockOffsets.push_back(0);
        if (object.nodeIndex < 0 || object.nodeIndex >= nodeCount)
            continue;
        const RenderNode& node = nodes[object.nodeIndex];
        uint32_t lightingFlags = 0;
        if (HasStaticLightmap(node))
            lightingFlags |= kForwardLightsStaticLightmap;
        if (node.UsesLightProbes(allowBlendProbes, allowSingleProbe))
            lightingFlags |= kForwardLightsProbeLightmapped;

        const RuntimeShader* shader = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
        if (shader == nullptr)
            continue;
        int32_t subShaderIndex = object.subshaderIndex;
        // An index other than -1 was chosen beforehand, for example by a replacement shader, and
        // is kept. Otherwise the forward sub-shader is tried, then a vertex-lit one. If forward is
        // -1, vertex-lit 1 and lightmapped vertex-lit 2, a lightmapped node ends with 2.
        if (subShaderIndex == -1)
        {
            if (!vertexLitPath)
                subShaderIndex = shader->subShaderPerRenderPath[kRenderPathForward];
            if (subShaderIndex == -1)
            {
                subShaderIndex = shader->subShaderPerRenderPath[(lightingFlags & kForwardLightsStaticLightmap) != 0
                                                                    ? kRenderPathLightmappedVertexLit
                                                                    : kRenderPathVertexLit];
                lightingFlags |= kForwardLightsVertexLit;
            }
        }
        // Also catches a shader with neither a forward nor a vertex-lit sub-shader, whose index is
        // still -1.
        if (subShaderIndex < 0 || subShaderIndex >= shader->GetSubShaderCount())
            continue;
        object.subshaderIndex = int16_t(subShaderIndex);
        const SubShader& subShader = *shader->GetSubShader(subShaderIndex);
        if ((lightingFlags & kForwardLightsVertexLit) == 0)
        {
            if (subShader.forwardBaseOnlyDirectional)
                lightingFlags |= kForwardLightsNoAdditionalLights;
            if (!subShader.hasForwardAddPass)
                lightingFlags |= kForwardLightsNoAddPass;
        }

        float shadowFade = 0.0f;
        if (fadeByDistance)
        {
            const Vector3f d = node.sceneRecord.worldBounds.m_Center - context.cameraPosition;
            shadowFade = ShadowFadeAtDistance(fadeParameters, std::sqrt(Dot(d, d)));
        }
        // A node with a proxy volume ignores distance and takes the full value of 1.
        if (node.proxyVolumeIndex != -1)
            shadowFade = 1.0f;

        int32_t candidateCount = 0;
        bool offScreen = false;
        const NodeLightPair* candidates = scene.nodeLights.GetList(object.nodeIndex, candidateCount, offScreen);
        lightContext.flags = lightingFlags;
        // May grow the block buffer, so a block reference from an earlier object must not be used
        // after this call.
        const size_t offset = BuildForwardLightsBlock(loop->lightBlocks, candidates, candidateCount,
                                                      scene.visibleLights, node, offScreen, lightContext, shadowFade);
        loop->lightBlockOffsets[size_t(i)] = offset;
        const ForwardLightsBlock& block = GetForwardLightsBlock(loop->lightBlocks, offset);
        const bool hasAdditionalLights = block.additionalLightCount != 0;

        const AABB& bounds = node.sceneRecord.worldBounds;
        if (gatherReceivers && node.sceneRecord.GetReceiveShadows() &&
            IntersectsShadowReceiverVolume(context.shadowCullingInput, bounds))
        {
            if (CastsShadows(block.mainLight))
            {
                // The first shadow-casting main light among the receivers becomes the main shadow
                // light of the whole pass. If object A is lit mainly by L1 and object B by L2, L1
                // gets the main record and L2 joins the additional list, subject to the distance
                // test there.
                if (mainShadowLight == nullptr)
                    mainShadowLight = block.mainLight;
                if (block.mainLight == mainShadowLight)
                    EncapsulateAABB(loop->mainShadowedLight.receiverBounds, bounds);
                else
                    AddShadowReceiverForLight(bounds, *block.mainLight, context.worldToCameraMatrix, shadowDistance,
                                              loop->additionalShadowedLights);
            }
            if (subShader.forwardAddShadows)
                AddShadowReceiversForAdditionalLights(bounds, block, mainShadowLight, context.worldToCameraMatrix,
                                                      shadowDistance, loop->additionalShadowedLights);
        }

        ForwardPassFilter filter;
        filter.vertexLit = (lightingFlags & kForwardLightsVertexLit) != 0;
        filter.staticLightmap = (lightingFlags & kForwardLightsStaticLightmap) != 0;
        filter.rgbm = rgbm;
        filter.hasAdditionalLights = hasAdditionalLights;
        filter.softVegetation = softVegetation;
        const int32_t passCount = subShader.GetPassCount();
        int32_t passing = 0;
        // Counting stops at two because only the difference between one pass and several matters
        // for the multi-pass flag. It has to be known before the first item is written.
        for (int32_t p = 0; p < passCount && passing < 2; ++p)
        {
            const ShaderPass* pass = subShader.GetPass(p);
            if (pass != nullptr && filter.Accepts(pass->lightMode, pass->passFlags))
                ++passing;
        }
        bool first = true;
        for (int32_t p = 0; p < passCount; ++p)
        {
            ShaderPass* pass = subShader.GetPass(p);
            if (pass == nullptr || !filter.Accepts(pass->lightMode, pass->passFlags))
                continue;
            // The low eight bits hold the pass index and the light mode sits above them, so the
            // sort and draw steps can read both from one word. Both values are cut to eight bits.
            uint32_t flags = uint32_t(p & 0xFF) | (uint32_t(pass->lightMode & 0xFF) << kForwardItemLightModeShift);
            if (first)
                flags |= kForwardItemFirstPass;
            if (passing >= 2)
                flags |= kForwardItemMultiPass;
            // Prepare runs only for grab passes, and only its success marks the item. One such
            // item also marks the loop, which makes ComputeForwardChunking put everything in a
            // single chunk.
            if (pass->type == kPassTypeGrab && GrabPass::Prepare(loop->grabPasses, *pass, camera))
            {
                flags |= kForwardItemGrabPass;
                loop->flags |= kForwardLoopGrabPass;
            }
            if ((lightingFlags & (kForwardLightsStaticLightmap | kForwardLightsProbeLightmapped)) != 0)
                flags |= kForwardItemLightmappedOrProbed;
            loop->items.push_back(ForwardPassItem{pass, i, flags});
            first = false;
        }
    }

    // Runs once the object loop has finished, since each light's receiver bounds are final only
    // then. The shadow jobs can work while the rest is prepared.
    const VisibleLightEntry* mainLight = ForwardShaderRenderLoop::StartShadowMaps(*loop, mainShadowLight, results);

    // What the chunks draw with.
    ForwardJobData& job = loop->jobData;
    // From here on raw pointers into the loop's arrays are handed out, so none of the arrays
    // behind them may be resized afterwards.
    job.nodes = nodes;
    job.nodeCount = nodeCount;
    job.objects = loop->objects.data();
    job.objectCount = objectCount;
    job.items = loop->items.data();
    job.lightBlocks = loop->lightBlocks.data();
    job.lightBlockOffsets = loop->lightBlockOffsets.data();
    job.extraNodeFirst = context.renderNodeQueue->GetVisibleNodeCount();
    // Extra nodes sit behind the visible ones in the same array, and the count is limited to what
    // the array holds: 10 nodes, 8 of them visible, with 5 extra reported give 2.
    job.extraNodeCount = std::min(context.renderNodeQueue->GetExtraNodeCount(), nodeCount - job.extraNodeFirst);
    dynamic_array<int32_t>& extraQueues = loop->extraNodeQueues;
    for (int32_t e = 0; e < job.extraNodeCount; ++e)
        extraQueues.push_back(nodes[job.extraNodeFirst + e].extraRenderQueue);
    // Taken after the queues were added, because growing the array could have moved it.
    job.extraNodeQueues = extraQueues.data();
    job.disableQueueInterleave = context.disableQueueInterleave;
    job.lightmapData = loop->lightmapData;
    job.sampler = loop->lightProbeSampler;
    job.volumes = scene.probeVolumes.data();
    job.volumeCount = int32_t(scene.probeVolumes.size());
    job.reflections = &scene.reflectionProbes;
    job.viewport = context.targetRect;
    job.scissorWithoutOrigin = context.stackTargetMode == 2;
    job.instancing = GetGraphicsCaps().supportsInstancing;
    // The chunks reach shadow state through the loop itself, so PerformRendering can still
    // complete it until the chunks are dispatched.
    job.shadowLoop = loop;
    job.screenSpaceDirectionalShadows = TierUsesCascadedShadowMaps();

    const bool bucketing =
        UseOpaqueDistanceBuckets(camera.GetRuntimeSettings().opaqueSortMode,
                                 DeviceSortsOpaqueGeometry(GetGfxDevice().GetRenderer(), GetGraphicsCaps()));
    SortJobData* sort = ORVEX_NEW(SortJobData, kMemTempJobAlloc, SortJobData{loop, opaquePass, bucketing});
    // Scheduled before the shadow set-up so that the sort overlaps with the main thread's work.
    // The job refers to the loop without a reference of its own, relying on the one released at
    // the end of PerformRendering.
    ScheduleJob(loop->sortFence, &SortItemsJob, sort);

    // The loop may be gone when this returns, so nothing may use it afterwards.
    ForwardShaderRenderLoop::PerformRendering(*loop, mainLight, context.shadowCullingInput, noDynamicBatching,
                                              clearFirst, opaquePass, passFlags);
}
