#pragma once

// The render-scene data of one culling result: what the render loops draw a
// camera's render from. The node queue of the visible renderers, a second
// queue the render loop fills, the sorting groups' root records, the light
// probe sampler and a reference on the lightmap settings' shared data. It is
// built once per culling result however many steps ask for it
// (PrepareRenderSceneData) and is a counted record: the culling result holds
// one reference, and a render loop that keeps the data past the result takes
// another. The record, its queues' nodes and pages live in temporary job
// memory, so every reference goes within the frames that memory allows
// (ThreadsafeLinearAllocator.h).
//
// The data holds a copy of the culling result's visible lights with one
// more reference on each light's shared data (once the result's light
// culling finished) and, when the culling asked for lighting, the nodes'
// per-object light lists (ForwardLightsBlock.h), built by jobs scheduled
// once the queue and the lights are in place; the render loops wait on
// `nodeLights.fence` before reading them, and the record's end waits too.
// It keeps a copy of the light probe proxy volumes' render records as the
// last update before the camera's render left them (a node's volume index
// names one), and a copy of the frame's reflection probe table (the probe
// boxes, records and default block) that the per-node probe choice reads.
//
// Threading: built and released on the main thread; the render loops and
// their jobs read it while they hold a reference.

#include <atomic>
#include <cstdint>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Lighting/ForwardLightsBlock.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightProbeSampler.h"
#include "Runtime/Lighting/RenderNodeLighting.h"
#include "Runtime/Renderers/SortingGroup.h"

struct SharedLightmapData;

struct RenderSceneData
{
    RenderSceneData();
    ~RenderSceneData();
    RenderSceneData(const RenderSceneData&) = delete;
    RenderSceneData& operator=(const RenderSceneData&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys the record.
    void Release();

    std::atomic<int32_t> refCount{1};
    RenderNodeQueue nodeQueue;
    RenderNodeQueue secondNodeQueue;
    MemoryLabel label = kMemTempJobAlloc;
    // One record per registered sorting group (the roots' current), for the
    // sorting of renderers in groups.
    dynamic_array<SortingGroupRootRecord> sortingGroups;
    // The result's visible lights; each entry holds a reference on its
    // light's shared data until the record ends.
    VisibleLights visibleLights;
    // The per-node candidate light lists (empty without nodes, lights or a
    // culling that asked for lighting).
    NodeLightLists nodeLights;
    LightProbeSampler lightProbeSampler;
    // The proxy volumes' records, element i for volume index i.
    dynamic_array<ProbeVolumeRecord> probeVolumes;
    ProbeVolumeRecord defaultProbeVolume = ProbeVolumeRecord::MakeDefault();
    // Record `index`; the default record for -1 and for an index the copy
    // does not hold.
    const ProbeVolumeRecord& GetProbeVolumeRecord(int32_t index) const;
    // The frame's reflection probe table as the data was built.
    ReflectionProbeContext reflectionProbes;
    // A reference on the lightmap settings' shared data, or null without
    // settings.
    SharedLightmapData* lightmapData = nullptr;
};

// How the data's node queue is built: the culling result's queue builder
// over its visible lists, called with the builder flags
// (kRenderNodeBuilderCountExtraNodes | kRenderNodeBuilderSetupLightProbes);
// it returns once the queue is complete.
struct RenderSceneDataSource
{
    void (*buildNodeQueue)(void* context, RenderNodeQueue& queue, int32_t builderFlags) = nullptr;
    void* context = nullptr;
    // The lights to copy, once `lightFinishFence` (when given and scheduled)
    // is done.
    const VisibleLights* visibleLights = nullptr;
    JobFence* lightFinishFence = nullptr;
    // The camera's rendering path, and whether the per-object light lists
    // are built (the culling asked for lighting).
    int32_t renderingPath = 1;
    bool buildNodeLightLists = false;
};

inline constexpr int32_t kRenderSceneDataBuilderFlags =
    kRenderNodeBuilderCountExtraNodes | kRenderNodeBuilderSetupLightProbes;

// The culling result's render-scene data: `data` (the result's slot) when it
// is already built; otherwise a new record (temporary job memory) whose
// queue the source builds, with the visible lights, the sorting groups' root
// records, the light probe sampler, the reflection probe table and the
// lightmap data, stored in `data`.
RenderSceneData& PrepareRenderSceneData(RenderSceneData*& data, const RenderSceneDataSource& source);
// Drops the slot's reference (the culling result's end); the slot becomes
// null.
void ReleaseRenderSceneData(RenderSceneData*& data);
