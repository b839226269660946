/*
 * Builds, shares and destroys the counted record a culling result is drawn from. The build order
 * matters: the sampler must be in place before the node queue is filled, and the nodes and lights
 * before the light list jobs that read both. The destructor ends those jobs before it gives up the
 * light and lightmap references.
 */
#include "Runtime/Cameras/RenderSceneData.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Renderers/LightmapData.h"
#include "Runtime/Renderers/LightmapSettings.h"

RenderSceneData::RenderSceneData()
    : nodeQueue(kMemTempJobAlloc), secondNodeQueue(kMemTempJobAlloc), sortingGroups(kMemTempJobAlloc),
      probeVolumes(kMemTempJobAlloc)
{
}

RenderSceneData::~RenderSceneData()
{
    // The list jobs read the queue and the lights.
    if (!nodeLights.fence.IsEmpty())
        SyncFence(nodeLights.fence);
    visibleLights.Clear();
    if (lightmapData != nullptr)
        ReleaseLightmapData(lightmapData);
    lightmapData = nullptr;
}

const ProbeVolumeRecord& RenderSceneData::GetProbeVolumeRecord(int32_t index) const
{
    // Index -1 fails the first test, so it never reaches the cast to size_t.
    return index >= 0 && size_t(index) < probeVolumes.size() ? probeVolumes[size_t(index)] : defaultProbeVolume;
}

void RenderSceneData::Release()
{
    // fetch_sub returns the count before the drop, so 1 means this was the last reference.
    // Acquire-release order makes the other holders' earlier writes visible to the destructor.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ORVEX_DELETE(this, kMemTempJobAlloc);
}

RenderSceneData& PrepareRenderSceneData(RenderSceneData*& data, const RenderSceneDataSource& source)
{
    if (data != nullptr)
        return *data;
    // The count starts at 1, which is the slot's own reference; ReleaseRenderSceneData drops it.
    data = ORVEX_NEW_ALIGNED(RenderSceneData, kMemTempJobAlloc, 16);
    PrepareDefaultNodeMaterial();
    // The nodes' volume indices name the records of the last volume update.
    if (const LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManager())
        data->probeVolumes = volumes->GetRecords();
    // One sampler serves every node set-up of the data's queues.
    data->lightProbeSampler.Initialize();
    // The queues keep a pointer into the record, which works because the record cannot be copied.
    data->nodeQueue.SetLightProbeSampler(&data->lightProbeSampler);
    data->secondNodeQueue.SetLightProbeSampler(&data->lightProbeSampler);
    if (source.buildNodeQueue != nullptr)
        source.buildNodeQueue(source.context, data->nodeQueue, kRenderSceneDataBuilderFlags);
    if (source.lightFinishFence != nullptr && !source.lightFinishFence->IsEmpty())
        SyncFence(*source.lightFinishFence);
    if (source.visibleLights != nullptr)
    {
        data->visibleLights = *source.visibleLights;
        for (VisibleLightEntry& entry : data->visibleLights.entries)
            AcquireLightRenderData(entry.lightData);
    }
    // The jobs work on the record's own queue and lights, so neither may change until
    // nodeLights.fence is done.
    if (source.buildNodeLightLists)
        ScheduleNodeLightListJobs(source.renderingPath, data->nodeQueue, data->visibleLights, data->nodeLights);
    if (const ReflectionProbes* probes = GetReflectionProbes())
        probes->CopyReflectionProbeContext(data->reflectionProbes);
    if (LightmapSettings* settings = GetLightmapSettings())
        data->lightmapData = settings->GetSharedData();
    if (const SortingGroupManager* groups = GetSortingGroupManagerPtr())
        groups->CopyRootRecords(data->sortingGroups);
    return *data;
}

void ReleaseRenderSceneData(RenderSceneData*& data)
{
    if (data != nullptr)
        data->Release();
    data = nullptr;
}
