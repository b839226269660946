#pragma once

// Drawing the shadow map of one light from its ShadowJobData
// (ShadowProjections.h) once the record's job has finished: a pooled
// temporary texture named "Shadowmap" gets six cube faces (point light), one
// tile per valid cascade (directional light) or one view (spot light). The
// casters of each face, cascade or view are split into ShadowCasterDrawJob
// tasks that the device runs through ExecuteAsync (in parallel with graphics
// jobs); each task sorts its casters by a 64-bit key and draws them with
// their shadow-caster passes through the render-object batcher. The light's
// command buffers run before and after the whole map (events 0 and 1) and
// around every face, cascade or view (events 4 and 5).
//
// Shadow-caster sort key, compared unsigned, ascending (most significant
// first): bit 63 two-sided caster (casting mode 2), bits 40-62 the
// material's 23-bit sort identifier, bits 24-39 the low 16 bits of the
// node's mesh key, bits 16-23 the low 8 bits of the entry's submesh (0 for
// static batches), bits 0-15 the static batch's first submesh, else the
// depth of the range's bounds centre under the camera's shadowWorldToClip
// (z/w clamped to 0..1, times 16383). The key's second word holds the range
// index (low half) and the entry index (high half).
//
// Every device state changed here (stereo mode, user backface mode,
// wireframe, depth bias, scissor, viewport, view, world and projection
// matrices, forced culling) is put back before the calls return, except the
// render target, which the caller sets again.
//
// Threading: RenderShadowMaps runs on the camera's render thread and waits
// on the record's fence first; a task's function runs on whatever thread
// the device gives it, writes only its own context and scratch keys and
// reads the record, its caster queue and entries.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/RenderLoops/RenderObjectBatcher.h"
#include "Runtime/RenderLoops/ShadowProjections.h"
#include "Runtime/Shaders/ShadingContext.h"

class RenderNodeQueue;
class RenderTexture;
struct LightRenderData;
struct RenderNode;

// Runs the command buffers of the light's event whose pass masks share a bit
// with `mask`, over `queue`; nothing when the light's component is gone.
void RunLightShadowEvent(const LightRenderData* light, int32_t event, uint32_t mask, ShadingContext& context,
                         RenderNodeQueue& queue);

// One task: its own copy of the render loop's shading context, its share of
// the record's ranges and the face, cascade or 0 it draws.
struct ShadowCasterDrawJob : GfxDeviceAsyncContext
{
    ~ShadowCasterDrawJob() override = default;
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys and frees the task.
    void Release();

    std::atomic<int32_t> refCount{1};
    ShadingContext context;
    const ShadowCasterRange* ranges = nullptr;
    int32_t rangeCount = 0;
    bool dynamicBatching = false;
    int32_t passIndex = 0;
};

// A caster's key and its (range index, entry index) word.
struct ShadowCasterSortKey
{
    uint64_t key = 0;
    uint64_t indices = 0;
    int32_t GetRangeIndex() const { return int32_t(uint32_t(indices)); }
    int32_t GetEntryIndex() const { return int32_t(uint32_t(indices >> 32)); }
};

// The map of the record's light, or null (no texture, or it could not be
// created). The caller releases the temporary texture.
RenderTexture* RenderShadowMaps(ShadowJobData& job, ShadingContext& context, uint32_t renderFlags);

// "_LightPositionRange", "_WorldSpaceLightPos0" and, for point lights,
// "orvex_LightShadowBias" of the light type.
void SetShadowCasterLightParams(const ShadowJobData& job);
// Per pass min(the device's job count for the ranges, ceil(ranges / 128)),
// times 6 (point) or the computed cascades (directional).
int32_t CalculateShadowDrawJobCount(const ShadowJobData& job, const GfxDevice& device);
// The record's passes: 6 (point), its computed cascades (directional), 1.
int32_t GetShadowDrawPassCount(const ShadowJobData& job);
// `count` new tasks over the record's ranges: per pass count / passes tasks,
// all but the last of a pass with ranges / tasks consecutive ranges, the
// last with the rest; the tasks of pass p draw pass p.
void CreateShadowDrawJobs(ShadowCasterDrawJob** jobs, int32_t count, const ShadowJobData& job,
                          const ShadingContext& context);
// Each task's context becomes a copy of `context` without the stereo
// instancing and multiview keywords.
void PrepareShadowDrawJobContexts(ShadowCasterDrawJob** jobs, int32_t count, const ShadingContext& context);
// One task (the device's job function; `userData` is the record).
void ShadowDrawJobFunc(GfxDeviceAsyncContext* task, void* userData);

// Appends the keys of range `rangeIndex`, one per entry of the range.
void ComputeShadowCasterSortKeys(const ShadowCullingInput& input, const ShadowCasterRange* ranges, int32_t rangeIndex,
                                 const ShadowCasterEntry* entries, const RenderNode* nodes,
                                 dynamic_array<ShadowCasterSortKey>& keys);
// The keys of every range that draws in pass `passIndex` (bit passIndex of
// its face flag when `faceFlags` is given, else of its pass mask), sorted.
void BuildShadowCasterSortKeys(int32_t passIndex, const ShadowCullingInput& input, const ShadowCasterRange* ranges,
                               int32_t rangeCount, const ShadowCasterEntry* entries, const RenderNode* nodes,
                               int32_t nodeCount, const uint8_t* faceFlags, dynamic_array<ShadowCasterSortKey>& keys);
// Draws the task's casters of one pass in key order.
void RenderShadowCasters(int32_t passIndex, const ShadowCullingInput& input, ShadingContext& context,
                         const ShadowCasterRange* ranges, int32_t rangeCount, const ShadowCasterEntry* entries,
                         int32_t entryCount, const RenderNode* nodes, int32_t nodeCount, bool dynamicBatching,
                         const uint8_t* faceFlags);
