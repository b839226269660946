// Camera culling: the camera's entry points (Camera::Cull, CustomCull and
// the parameter set-up) and the culling results with the steps other
// callers share (CullScene, RunCameraCulling, CullLights).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraServices.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Lighting/SceneCulling.h"
#include "Runtime/Lighting/ShadowCullingInput.h"
#include "Runtime/RenderLoops/CullingGroup.h"
#include "Runtime/RenderLoops/ShadowCasterCulling.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/TerrainModuleInterface.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Renderers/IntermediateRenderer.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// The terrain's tree nodes into the culling result's fifth node set.
class TerrainNodeLists : public TerrainNodeSink
{
public:
    // The sink keeps references to the caller's two lists, so both must outlive it. CullScene
    // builds it on the stack around a single collection call.
    TerrainNodeLists(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds) : m_Nodes(nodes), m_Bounds(bounds) {}
    void Add(const SceneNode& node, const AABB& worldBounds) override
    {
        // Node and bounds are pushed as a pair, so index i means the same tree in both lists. The
        // culling node set built from them relies on that.
        m_Nodes.push_back(node);
        m_Bounds.push_back(worldBounds);
    }

private:
    dynamic_array<SceneNode>& m_Nodes;
    dynamic_array<AABB>& m_Bounds;
};

// Lower limit on the visible nodes one split batch handles. It is used twice: to pick the number
// of jobs from the node count, and again inside the job once the visible count is known.
constexpr int32_t kTypeSplitMinimumPerBatch = 500;
const CameraScriptHooks kNoScriptHooks;
const CameraScriptHooks* s_ScriptHooks = &kNoScriptHooks;

// Falls back to a default-constructed level when there are no quality settings, so callers get a
// valid reference without a null check.
const QualitySetting& ActiveQualityLevel()
{
    static const QualitySetting kDefaults;
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr ? quality->GetCurrent() : kDefaults;
}

// Exact near and far planes from the camera's own pose.
void SetExactNearFar(const Camera& camera, Plane* planes)
{
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    Vector3f forward = cameraToWorld.GetAxisZ();
    const float length = Magnitude(forward);
    // A degenerate matrix with a near-zero Z axis would make the division blow up, so the world Z
    // axis stands in for it.
    forward = length > 0.00001f ? forward / length : Vector3f(0.0f, 0.0f, 1.0f);
    const Vector3f position = cameraToWorld.GetPosition();
    const CameraSettings& s = camera.GetSettings();
    // The matrix's Z axis points backwards from the view, so the near normal is its negative and
    // both planes are positive inside the frustum. With the camera at the origin, Z axis (0,0,1),
    // near 0.3 and far 100, a point at z = -10 gives 10 - 0.3 = 9.7 for the near plane and -10 +
    // 100 = 90 for the far plane.
    planes[kPlaneNear].normal = -forward;
    planes[kPlaneNear].d = Dot(forward, position) - s.nearClip;
    planes[kPlaneFar].normal = forward;
    planes[kPlaneFar].d = -Dot(forward, position) + s.farClip;
}

// Zero or negative counts give null instead of an empty block, so a null index pointer is a normal
// state for an empty set. The caller owns the block and releases it with the same memory label.
int32_t* AllocateIndices(int32_t count)
{
    return count > 0 ? static_cast<int32_t*>(ORVEX_MALLOC(kMemTempJobAlloc, sizeof(int32_t) * size_t(count)))
                     : nullptr;
}

// --- The type split -----------------------------------------------------

struct TypeSplitBatchOutput
{
    // Null until the batch meets its first renderer that wants visibility messages. The batch job
    // allocates it and CompleteTypeSplit frees it.
    Renderer** notify;
    int32_t notifyCount;
    // Parallel to typedTypes: entry i of one belongs to entry i of the other, and typedCount
    // covers both. They are allocated and freed together.
    RenderableBase** typed;
    uint8_t* typedTypes;
    int32_t typedCount;
};

// One node set's share of the split, and the user data of its batch jobs. The owner pointer leads
// back to the shared data, because a job receives only this struct and its batch number. Only the
// first `batches` outputs are ever initialised; the rest is raw memory and must not be read.
struct TypeSplitSet
{
    struct TypeSplitData* owner;
    int32_t set;
    int32_t batches;
    TypeSplitBatchOutput outputs[kMaxJobsPerRange];
};

// One heap block shared by all split jobs and freed by CompleteTypeSplit. It points at the
// caller's params and results without copying them, so both must stay alive until typeSplitFence
// has been synced.
struct TypeSplitData
{
    const CullingSceneParams* params;
    CullResults* results;
    bool typeHasCallbacks[kCullingRendererTypeCount];
    TypeSplitSet sets[kCullingNodeSetCount];
};

// Sorts one slice of a set's visible nodes into the batch's private output. Batches write to
// nothing shared, so they need no locks; the merge into the results is left to CompleteTypeSplit.
void SplitBatch(void* userData, unsigned batch)
{
    TypeSplitSet& split = *static_cast<TypeSplitSet*>(userData);
    const TypeSplitData& data = *split.owner;
    const CullingVisibleList& visible = data.results->output.visible[split.set];
    const CullingNodeSet& nodes = data.params->nodeSets[split.set];
    TypeSplitBatchOutput& out = split.outputs[batch];
    // The block comes from a plain allocation, so the output is reset here. This precedes the
    // early return because CompleteTypeSplit reads the counts and pointers of empty batches too.
    out = TypeSplitBatchOutput();
    // The visible count is known only now: the batches share it, at least
    // kTypeSplitMinimumPerBatch each; batches beyond it stay empty.
    const int32_t count = visible.count;
    // Rounds up so that the batches together cover every visible node. With 1200 visible and 4
    // batches this gives 300, raised to 500: the batches take 0-499, 500-999 and 1000-1199, and
    // the fourth starts at 1500 and returns.
    int32_t per = (count + split.batches - 1) / split.batches;
    if (per < kTypeSplitMinimumPerBatch)
        per = kTypeSplitMinimumPerBatch;
    const int32_t start = int32_t(batch) * per;
    const int32_t end = std::min(count, start + per);
    if (start >= end)
        return;
    // Each array is sized for the whole slice when first needed, so appending needs no bounds
    // check or growth, and a batch without matches allocates nothing.
    const size_t room = size_t(end - start);
    for (int32_t i = start; i < end; ++i)
    {
        const SceneNode& node = nodes.nodes[visible.indices[i]];
        if (node.renderable == nullptr)
            continue;
        // Intermediate renderables are left out because the list holds Renderer pointers and the
        // static_cast below does not check the actual type.
        if ((node.flags & SceneNode::kHandlesVisibilityMessages) != 0 &&
            node.renderable->GetRendererType() != kRendererTypeIntermediate)
        {
            if (out.notify == nullptr)
                out.notify = static_cast<Renderer**>(ORVEX_MALLOC(kMemTempJobAlloc, room * sizeof(Renderer*)));
            out.notify[out.notifyCount++] = static_cast<Renderer*>(node.renderable);
        }
        const uint32_t type = node.renderable->GetRendererType();
        // The range test comes first because typeHasCallbacks has no entry for higher types. Types
        // nobody listens to are dropped here, so their lists gain nothing from this split.
        if (type < uint32_t(kCullingRendererTypeCount) && data.typeHasCallbacks[type])
        {
            if (out.typed == nullptr)
            {
                out.typed = static_cast<RenderableBase**>(ORVEX_MALLOC(kMemTempJobAlloc, room * sizeof(RenderableBase*)));
                out.typedTypes = static_cast<uint8_t*>(ORVEX_MALLOC(kMemTempJobAlloc, room));
            }
            out.typed[out.typedCount] = node.renderable;
            out.typedTypes[out.typedCount++] = uint8_t(type);
        }
    }
}

// Merges the batch outputs on a single job, after all batches are done, so the result arrays need
// no locking. It walks sets and then batches in order, so the merged order follows the visible
// lists however the batches were timed. It also frees every batch array and the shared block.
void CompleteTypeSplit(void* userData)
{
    TypeSplitData* data = static_cast<TypeSplitData*>(userData);
    CullResults& results = *data->results;
    for (TypeSplitSet& split : data->sets)
        for (int32_t b = 0; b < split.batches; ++b)
        {
            TypeSplitBatchOutput& out = split.outputs[b];
            for (int32_t i = 0; i < out.notifyCount; ++i)
                results.renderersToNotify.push_back(out.notify[i]);
            for (int32_t i = 0; i < out.typedCount; ++i)
                results.visibleByType[out.typedTypes[i]].push_back(out.typed[i]);
            if (out.notify != nullptr)
                ORVEX_FREE(kMemTempJobAlloc, out.notify);
            if (out.typed != nullptr)
            {
                ORVEX_FREE(kMemTempJobAlloc, out.typed);
                ORVEX_FREE(kMemTempJobAlloc, out.typedTypes);
            }
        }
    ORVEX_FREE(kMemTempJobAlloc, data);
}

// Sets up the split to run after the scene culling without waiting for it. Batch counts must come
// from the full node counts, since the visible counts don't exist yet; SplitBatch later spreads
// the real count over these batches.
void ScheduleTypeSplit(const CullingSceneParams& params, CullResults& results)
{
    auto* data = static_cast<TypeSplitData*>(ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(TypeSplitData), 16));
    data->params = &params;
    data->results = &results;
    // Read here, on the main thread, so that the jobs never touch the lists.
    for (int32_t type = 0; type < kCullingRendererTypeCount; ++type)
        data->typeHasCallbacks[type] = GetGlobalCallbacks().rendererTypePrepare[type].GetCount() != 0;
    int32_t setsWithNodes = 0;
    for (int32_t set = 0; set < kCullingNodeSetCount; ++set)
    {
        TypeSplitSet& split = data->sets[set];
        split.owner = data;
        split.set = set;
        split.batches = params.nodeSets[set].count > 0
                            ? ComputeJobCountForRange(params.nodeSets[set].count, kTypeSplitMinimumPerBatch)
                            : 0;
        setsWithNodes += split.batches > 0 ? 1 : 0;
    }
    if (setsWithNodes == 0)
    {
        // The completion job still runs when there is nothing to split, because it is what frees
        // the data block and gives typeSplitFence something to stand for.
        ScheduleJobDepends(results.typeSplitFence, &CompleteTypeSplit, data, results.sceneFence);
        return;
    }
    // The list is sized to the number of sets that have batches, so the loop below must add
    // exactly one fence for each of those and skip the others.
    JobFenceList* fences = AllocateJobFenceList(setsWithNodes);
    for (TypeSplitSet& split : data->sets)
        if (split.batches > 0)
            ScheduleJobForEachIntoFenceList(fences, &SplitBatch, &split, split.batches, results.sceneFence, nullptr);
    JobFence batches;
    CombineJobFenceList(batches, fences);
    ScheduleJobDepends(results.typeSplitFence, &CompleteTypeSplit, data, batches);
}

// --- Lights --------------------------------------------------------------

struct LightJobFinish
{
    CullResults* results;
    LightCullingJobData* data;
    // The entries below this index were there when the job was scheduled, and CullLights has
    // already collected their shadows. Starting from it keeps those lights from being recorded
    // twice.
    int32_t firstNew;
    bool shadowsOn;
};

// Runs as a job after the local light culling. It appends the local lights to the visible list,
// records which of them cast shadows, and starts caster culling for just those new records. It
// owns both the culling data and its own argument block, and frees them at the end.
void FinishLightCulling(void* userData)
{
    LightJobFinish* finish = static_cast<LightJobFinish*>(userData);
    CullResults& results = *finish->results;
    BuildVisibleLightList(results, *finish->data);
    const int32_t end = int32_t(results.visibleLights.entries.size());
    if (finish->shadowsOn && end > finish->firstNew)
    {
        // Taken before collecting, so the caster culling covers only the records this job adds and
        // not those of the lights handled earlier on the main thread.
        const int32_t firstShadowed = int32_t(results.shadowedLights.size());
        CollectShadowedLights(finish->firstNew, results.shadowedLights, results.visibleLights, end);
        CullShadowCastersForLights(firstShadowed, int32_t(results.shadowedLights.size()), results);
    }
    DestroyLightCullingJobData(finish->data);
    ORVEX_FREE(kMemTempJobAlloc, finish);
}
} // namespace

// --- CullResults -----------------------------------------------------------

void FreeIndices(CullingVisibleList& list)
{
    // Resetting the whole list also clears the pointer, so a second call on the same list does
    // nothing.
    if (list.indices != nullptr)
        ORVEX_FREE(kMemTempJobAlloc, list.indices);
    list = CullingVisibleList();
}

// Replaces the old buffer without keeping its contents. Any pointer taken to the previous indices
// is invalid afterwards, which matters for the static list that the occlusion visibility writes
// into.
void AllocateVisibleList(CullingVisibleList& list, int32_t count)
{
    FreeIndices(list);
    list.indices = AllocateIndices(count);
    list.capacity = count;
}

// The occlusion visibility is handed the static visible list's own buffer, so the list must be
// allocated first and must not be replaced while the visibility exists. A negative object count is
// treated as zero.
void CreateMainOcclusionVisibility(OcclusionModuleInterface& occlusion, OcclusionDataHeader* data,
                                   CullingOutput& output)
{
    AllocateVisibleList(output.visible[kCullingStaticNodes], std::max(occlusion.GetStaticObjectCount(data), 0));
    output.occlusionVisibility =
        occlusion.CreateOcclusionVisibility(data, output.visible[kCullingStaticNodes].indices, kMemTempJobAlloc);
}

// These arrays can be filled inside jobs and outlive the call that scheduled them, so they use the
// job allocator's label.
CullResults::CullResults()
{
    for (auto& list : visibleByType)
        list.set_label(kMemTempJobAlloc);
    for (auto& list : spareArrays)
        list.set_label(kMemTempJobAlloc);
}

namespace
{
// Waits for the light culling and every shadowed light's caster culling, then
// drops the shadowed lights with their lists and queries.
void ReleaseShadowedLights(CullResults& results)
{
    // lightFinishFence must be waited for before the loop below, as its job appends to
    // shadowedLights and starts their caster culling. Walking the list earlier would miss lights
    // or read it while it grows.
    for (JobFence* fence : {&results.lightFinishFence, &results.shadowCullingFence})
        if (!fence->IsEmpty())
            SyncFence(*fence);
    OcclusionModuleInterface* occlusion = GetOcclusionModuleInterface();
    for (ShadowedLight& light : results.shadowedLights)
    {
        if (!light.fence.IsEmpty())
            SyncFence(light.fence);
        // The buffers are freed only after this light's own fence, because its caster job may
        // still be writing to them.
        for (CullingVisibleList& casters : light.casters)
            FreeIndices(casters);
        if (light.occlusionQuery != nullptr && occlusion != nullptr)
            occlusion->DestroyShadowCullingWorkspace(light.occlusionQuery);
    }
    results.shadowedLights.clear();
}
} // namespace

// All jobs are waited for before anything is released, since they hold pointers into this object.
// The occlusion visibility goes before the visible lists, as it refers to the static list's
// buffer.
CullResults::~CullResults()
{
    SyncJobs();
    ReleaseRenderSceneData(renderSceneData);
    OcclusionModuleInterface* occlusion = GetOcclusionModuleInterface();
    // The object list's entries are the static visible list, freed below.
    if (output.occlusionVisibility != nullptr && occlusion != nullptr)
        occlusion->DestroyOcclusionVisibility(output.occlusionVisibility, false, kMemTempJobAlloc);
    ReleaseShadowedLights(*this);
    for (CullingVisibleList& list : output.visible)
        FreeIndices(list);
    visibleLights.Clear();
    if (shadowCullingInput != nullptr)
        ORVEX_DELETE(shadowCullingInput, kMemTempJobAlloc);
}

// Waits for every job that may still use these results. The per-light fences come last because the
// light finishing job can add shadowed lights, so the list is complete only once lightFinishFence
// is done.
void CullResults::SyncJobs()
{
    JobFence* fences[] = {&sceneFence, &occlusionFence, &shadowCullingFence, &lightFinishFence, &lightFence,
                          &typeSplitFence};
    for (JobFence* fence : fences)
        if (!fence->IsEmpty())
            SyncFence(*fence);
    for (ShadowedLight& light : shadowedLights)
        if (!light.fence.IsEmpty())
            SyncFence(light.fence);
}

// Describes these results as a source for the render scene data. The lambda captures nothing, so
// it converts to a plain function pointer, and `this` travels separately as the untyped argument.
// The light finish fence is passed along because the visible light list may still be under
// construction.
RenderSceneData& CullResults::PrepareRenderSceneData()
{
    const auto buildNodeQueue = [](void* results, RenderNodeQueue& queue, int32_t flags)
    { PrepareAndFinishRenderNodeQueue(*static_cast<CullResults*>(results), flags, queue); };
    RenderSceneDataSource source{buildNodeQueue, this, &visibleLights, &lightFinishFence};
    source.renderingPath = sceneParams.renderingPath;
    source.buildNodeLightLists = sceneParams.cullLights;
    // The leading :: is needed to reach the free function, which this member of the same name
    // would otherwise hide.
    return ::PrepareRenderSceneData(renderSceneData, source);
}

// --- Camera ----------------------------------------------------------------

void SetCameraScriptHooks(const CameraScriptHooks* hooks)
{
    // Null restores the empty hook table, so the pointer itself is never null and CustomCull only
    // has to test the individual hook. The table is not copied: it must stay alive until it is
    // replaced.
    s_ScriptHooks = hooks != nullptr ? hooks : &kNoScriptHooks;
}

const CameraScriptHooks& GetCameraScriptHooks()
{
    return *s_ScriptHooks;
}

// The standard entry point: it always asks for lighting, adds occlusion when the camera has it
// enabled, and leaves the rest to CustomCull. Flags from the caller are only added to, never
// removed.
void Camera::Cull(CullResults& results, uint32_t extraFlags)
{
    CameraCullingParameters parameters;
    parameters.camera = this;
    parameters.cullFlags = extraFlags | kCullFlagNeedsLighting;
    if (m_Settings.occlusionCulling)
        parameters.cullFlags |= kCullFlagOcclusionCull;
    CustomCull(parameters, results);
}

// Runs a whole culling pass in a fixed order: script callbacks, parameters, terrain and occlusion,
// node sets, replacement shader, shadow input, then the culling itself. An early return leaves the
// culled flag as it was, so callers can't take a return from here as proof of a new result.
void Camera::CustomCull(const CameraCullingParameters& parameters, CullResults& results)
{
    if (m_Culling)
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Recursive culling with the same camera is not possible.");
        return;
    }
    if (!IsValidToRender())
        return;

    // Scripts may change the camera here, so this comes before the culling
    // mark: culling from "OnPreCull" is allowed.
    if (GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && kOnPreCull.GetMessageIndex() >= 0)
    {
        MessageData data;
        gameObject->SendMessageAny(kOnPreCull, data);
    }
    if (s_ScriptHooks->fireOnPreCull != nullptr)
        s_ScriptHooks->fireOnPreCull(*this);

    // Looked up again because the callbacks above may have destroyed, deactivated or disabled
    // things. The force flag lets an inactive camera through.
    const GameObject* gameObject = GetGameObjectPtr();
    const bool activeAndEnabled = gameObject != nullptr && gameObject->IsActive() && GetEnabled();
    if (!activeAndEnabled && (parameters.cullFlags & kCullFlagForceEvenIfCameraIsNotActive) == 0)
        return;

    // From here to the reset at the end there is no early return. Any new one must clear the mark,
    // or the camera would refuse to cull from then on.
    m_Culling = true;
    PrepareCullingParameters(parameters, CalculateRenderingPath(), results);
    CullingSceneParams& params = results.sceneParams;

    if (TerrainModuleInterface* terrain = GetTerrainModuleInterface(); terrain != nullptr && params.cullingMask != 0)
        terrain->RenderTerrains(*this, params);
    // Scheduled before the culling groups and the scene culling, as both are given this fence to
    // wait on.
    if (results.output.useOcclusion)
        ScheduleOcclusionCullingJobs(results.occlusionFence, params, results.output);
    GetCullingGroupManager().CullAndSendEvents(
        params, *this, results.output.useOcclusion ? results.output.occlusionVisibility : nullptr,
        results.occlusionFence);
    // Renderer updates are applied before CullScene takes pointers to the scene's node and bounds
    // arrays, which the culling jobs then read.
    GetRendererUpdateManager().UpdateAll(GetRendererScene().GetNodes());
    CullScene(*this, results);

    // A shader in the parameters wins over the camera's own replacement, and with neither the
    // value stays empty. This has to be settled before the shadow input below, which takes it as
    // an argument.
    results.replacement = ShaderReplacement();
    if (parameters.replacementShader != nullptr)
        results.replacement = {parameters.replacementShader, parameters.replacementTag};
    else if (Shader* shader = GetReplacementShader())
        results.replacement = {shader, ShaderTag::Intern(m_Runtime.replacementTag.c_str())};

    if ((parameters.cullFlags & kCullFlagNeedsLighting) != 0)
    {
        const QualitySetting& quality = ActiveQualityLevel();
        ShadowCullingInput* input = ORVEX_NEW(ShadowCullingInput, kMemTempJobAlloc);
        // Shadows never reach past the far plane: a quality distance of 150 with a far clip of 100
        // gives 100.
        const float shadowDistance = std::min(quality.shadowDistance, m_Settings.farClip);
        PrepareShadowCullingInput(*this, results.replacement, params, shadowDistance, quality.shadowProjection, *input);
        if (results.shadowCullingInput != nullptr)
            ORVEX_DELETE(results.shadowCullingInput, kMemTempJobAlloc);
        results.shadowCullingInput = input;
    }

    RunCameraCulling(params, *this, results);
    results.culled = true;
    m_Culling = false;
}

// Turns the request into culling parameters and resets what an earlier culling left in the
// results. Occlusion is used only if it was requested, the module exists and the scene has
// occlusion data; otherwise the static visible list stays empty until CullScene allocates it.
void Camera::PrepareCullingParameters(const CameraCullingParameters& parameters, int32_t renderingPath,
                                      CullResults& results)
{
    RendererScene& scene = GetRendererScene();
    OcclusionModuleInterface* occlusion = GetOcclusionModuleInterface();
    OcclusionDataHeader* occlusionData = (parameters.cullFlags & kCullFlagOcclusionCull) != 0 && occlusion != nullptr
                                             ? scene.GetOcclusionData()
                                             : nullptr;

    VisibleLights& lights = results.visibleLights;
    lights.directionalCount = 0;
    lights.spotCount = lights.pointCount = 0;
    CullingOutput& output = results.output;
    // The old visibility refers to the static list's buffer, so it is destroyed before that buffer
    // is freed. The false argument leaves the buffer to FreeIndices.
    if (output.occlusionVisibility != nullptr && occlusion != nullptr)
        occlusion->DestroyOcclusionVisibility(output.occlusionVisibility, false, kMemTempJobAlloc);
    output.occlusionVisibility = nullptr;
    FreeIndices(output.visible[kCullingStaticNodes]);
    if (occlusionData != nullptr)
        CreateMainOcclusionVisibility(*occlusion, occlusionData, output);

    CullingSceneParams& params = results.sceneParams;
    CalculateCullingParameters(*this, params);
    // Points into the results themselves, so the results object must not be moved or copied while
    // these parameters are in use.
    params.visibility = &output;
    params.singleOcclusionJob = parameters.singleOcclusionJob;
    params.reserved = parameters.reserved;
    params.occlusionData = occlusionData;
    params.sceneOcclusionHandle = scene.GetPortalStates();
    params.cullLights = (parameters.cullFlags & kCullFlagNeedsLighting) != 0;
    params.stereo = (parameters.cullFlags & kCullFlagStereo) != 0;
    params.cullShadowCasters = params.cullLights;
    params.computeShadowCasterBounds = params.cullLights;
    const LightmapSettings* lightmaps = GetLightmapSettings();
    params.distanceShadowMask = lightmaps != nullptr && lightmaps->GetShadowMaskMode() == 1;
    params.renderingPath = renderingPath;
    output.useOcclusion = occlusionData != nullptr;
    output.occlusionActive = output.useOcclusion;
}

// Derives planes, distances and view data from the camera alone; the request's flags are applied
// by PrepareCullingParameters afterwards.
void Camera::CalculateCullingParameters(const Camera& camera, CullingSceneParams& params)
{
    const CameraSettings& s = camera.GetSettings();
    params.cullingMatrix = camera.GetCullingMatrix();
    params.worldToCameraMatrix = camera.GetWorldToCameraMatrix();
    params.projectionMatrix = camera.GetProjectionMatrix();
    params.distanceOrigin = camera.GetPosition();

    ExtractProjectionPlanes(params.cullingMatrix, params.cullingPlanes);
    // With an implicit view the near and far planes are rebuilt from the pose and clip distances
    // instead of keeping those extracted from the matrix.
    if (camera.GetMatrixState().implicitView)
        SetExactNearFar(camera, params.cullingPlanes);
    // The part of the far plane's d that comes from the camera's position. Adding it to a distance
    // from the camera gives the d of a parallel plane at that distance.
    const float offset = params.cullingPlanes[kPlaneFar].d - s.farClip;

    params.camera.orthographic = s.orthographic;
    params.camera.cameraPosition = params.distanceOrigin;
    params.camera.fieldOfView = camera.GetFov();
    params.camera.orthographicSize = s.orthographicSize;
    // The pixel rectangle's height clipped to the target; NaN gives 0.
    const Rectf target = camera.GetTargetSize();
    const Rectf& rect = s.normalizedViewPortRect;
    const float y = rect.y * target.height + target.y;
    const float y0 = std::max(y, target.y);
    const float y1 = std::min(y + rect.height * target.height, target.y + target.height);
    const float height = y1 - y0;
    // A viewport wholly outside the target gives a negative height and so 0. The upper bound keeps
    // the float within int32_t, as converting a larger one is undefined. With a 1080 high target
    // at y 0, a rect at 0.5 with height 1 spans 540 to 1080 and gives 540.
    params.camera.viewportHeight = height > 0.0f && height < 2147483520.0f ? int32_t(height) : 0;

    params.cullingPlaneCount = kFrustumPlaneCount;
    params.cullingMask = s.cullingMask.m_Bits;

    const CameraRuntimeSettings& r = camera.GetRuntimeSettings();
    if (r.layerCullSpherical)
    {
        // Spherical distances are copied as they stand, zeros included, with neither the far clip
        // fallback nor the plane offset of the planar mode.
        std::memcpy(params.layerCullDistances, r.layerCullDistances, sizeof(params.layerCullDistances));
        params.layerCullMode = kLayerCullSpherical;
    }
    else
    {
        for (int32_t layer = 0; layer < kCullingLayerCount; ++layer)
        {
            const float distance = r.layerCullDistances[layer];
            // Zero means no distance of its own, so the layer uses the far clip. With a far clip
            // of 100 and an offset of -5, a layer distance of 30 becomes 25, while 0 becomes 95,
            // which is the far plane's own d.
            params.layerCullDistances[layer] = (distance != 0.0f ? distance : s.farClip) + offset;
        }
        params.layerCullMode = kLayerCullPlanar;
    }
}

void Camera::CalculateShadowFrustumPlanes(Plane* planes, const Matrix4x4f& matrix, float distance,
                                          float& farTerm, bool forceExact) const
{
    ExtractProjectionPlanes(matrix, planes);
    if (m_Matrices.implicitView || forceExact)
    {
        SetExactNearFar(*this, planes);
        farTerm = planes[kPlaneFar].d;
        planes[kPlaneFar].d += distance;
    }
    else
        farTerm = planes[kPlaneFar].d - distance;
}

// --- The shared steps --------------------------------------------------------

void CullScene(Camera& camera, CullResults& results)
{
    RendererScene& scene = GetRendererScene();
    CullingSceneParams& params = results.sceneParams;
    const int32_t nodeCount = scene.GetNodeCount();
    // Static nodes form the front of the scene's array and get their own set only with occlusion.
    // Of 1000 nodes with 600 static, occlusion gives sets of 600 and 400; without it the static
    // set is empty and all 1000 count as dynamic.
    const int32_t staticCount =
        results.output.useOcclusion ? std::min(scene.GetStaticNodeCount(), nodeCount) : 0;
    params.nodeSets[kCullingStaticNodes] = {scene.GetNodes(), scene.GetBoundingBoxes(), staticCount};
    params.nodeSets[kCullingDynamicNodes] = {scene.GetNodes() + staticCount, scene.GetBoundingBoxes() + staticCount,
                                             nodeCount - staticCount};
    const IntermediateRenderers& sceneWide = scene.GetIntermediateRenderers();
    params.nodeSets[kCullingSceneIntermediateNodes] = {sceneWide.GetNodes(), sceneWide.GetBounds(),
                                                       int32_t(sceneWide.GetCount())};
    IntermediateRenderers& own = camera.GetIntermediateRenderers();
    params.nodeSets[kCullingCameraIntermediateNodes] = {own.GetNodes(), own.GetBounds(), int32_t(own.GetCount())};

    results.terrainNodes.clear();
    results.terrainBounds.clear();
    if (TerrainModuleInterface* terrain = GetTerrainModuleInterface())
    {
        TerrainNodeLists sink(results.terrainNodes, results.terrainBounds);
        terrain->CollectTreeRenderNodes(camera, scene.GetNodes(), nodeCount, sink);
    }
    // Data pointers are taken only after collection has ended, since adding to the arrays may move
    // them. The smaller size keeps every index valid in both.
    const int32_t terrainCount = int32_t(std::min(results.terrainNodes.size(), results.terrainBounds.size()));
    params.nodeSets[kCullingTerrainNodes] = {results.terrainNodes.data(), results.terrainBounds.data(), terrainCount};

    // Starts at 1 to leave the static list alone: with occlusion it already exists and the
    // occlusion visibility holds its buffer. The check below allocates it only when there is none.
    for (int32_t set = 1; set < kCullingNodeSetCount; ++set)
        AllocateVisibleList(results.output.visible[set], params.nodeSets[set].count);
    if (results.output.visible[kCullingStaticNodes].indices == nullptr)
        AllocateVisibleList(results.output.visible[kCullingStaticNodes], staticCount);

    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    CollectLODGroupManagers(camera, managers, false);
    const float inverseDelta = GetCameraInverseDeltaTime();
    // A camera without a positive inverse delta gets a time step of 0 instead of a division by
    // zero; an inverse of 50 gives 0.02 seconds.
    const float deltaTime = inverseDelta > 0.0f ? 1.0f / inverseDelta : 0.0f;
    results.lodData.clear();
    for (LODGroupManager* manager : managers)
    {
        LODSelection selection;
        if (manager != nullptr)
        {
            selection = manager->GetCameraLODData(params, camera, deltaTime);
            manager->PurgeStaleCameraData();
        }
        // A null manager still adds a default selection, so entry i always belongs to manager i.
        results.lodData.push_back(selection);
    }
    params.lodData = results.lodData.data();
    params.lodDataCount = int32_t(results.lodData.size());
}

// Schedules the scene culling, the type split and the lights, then waits for the first two and
// runs the callbacks on the main thread. The light jobs are not waited for: they may still be
// running on return, and users of the visible lights must sync lightFinishFence first.
void RunCameraCulling(const CullingSceneParams& params, Camera& camera, CullResults& results)
{
    ScheduleSceneCullingJobs(results.sceneFence, results.occlusionFence, params, results.output);
    ScheduleTypeSplit(params, results);
    if (params.cullLights)
    {
        // CullLights runs the light callbacks on this thread, and they may touch renderers that
        // the split job is still reading. Without callbacks the wait is skipped and the work
        // overlaps.
        if (GetGlobalCallbacks().addVisibleLights.GetCount() != 0)
            SyncFence(results.typeSplitFence);
        CullLights(results, params);
    }

    // Finish on the main thread: nothing above touched the visible lists. The
    // culling-finished callbacks run once the type split is done too: they
    // change the renderers (their visible flag, and what the became-visible
    // messages do) that the split job reads.
    SyncFence(results.sceneFence);
    SyncFence(results.typeSplitFence);
    GetGlobalCallbacks().sceneCullingHook.Invoke(const_cast<CullingSceneParams*>(&params), &results.output);

    if (results.renderersToNotify.size() != 0)
    {
        // By instance id: a handler may destroy a renderer still listed.
        dynamic_array<int32_t> ids(kMemTempAlloc);
        for (Renderer* renderer : results.renderersToNotify)
            ids.push_back(renderer->GetInstanceID());
        RendererScene& scene = GetRendererScene();
        // Keeps renderers from being added to or removed from the scene while message handlers
        // run. It must be lifted again after the loop.
        scene.SetPreventAddRemove(true);
        for (int32_t id : ids)
        {
            // The lookup is repeated for each id, so a renderer destroyed by an earlier handler
            // comes back as null and is skipped.
            Renderer* renderer = dynamic_cast<Renderer*>(InstanceIDToObject(id));
            GameObject* gameObject = renderer != nullptr ? renderer->GetGameObjectPtr() : nullptr;
            if (gameObject != nullptr && kOnWillRenderObject.GetMessageIndex() >= 0)
            {
                MessageData data;
                gameObject->SendMessageAny(kOnWillRenderObject, data);
            }
        }
        scene.SetPreventAddRemove(false);
    }
    // Applies the changes made by the message handlers before the per-type callbacks see the
    // renderers.
    GetRendererUpdateManager().UpdateAll(GetRendererScene().GetNodes());

    for (int32_t type = 0; type < kCullingRendererTypeCount; ++type)
    {
        dynamic_array<RenderableBase*>& visible = results.visibleByType[type];
        if (visible.size() == 0)
            continue;
        const Matrix4x4f view = camera.GetWorldToCameraMatrix();
        GetGlobalCallbacks().rendererTypePrepare[type].Invoke(visible.data(), int32_t(visible.size()), &camera, &view);
    }
}

// Links visible lights and shadow records in both directions for the range from first up to, but
// not including, end. If entries 0 and 2 of three qualify and the list starts empty, they get
// shadow indices 0 and 1, entry 1 gets -1, and the records point back to lights 0 and 2.
void CollectShadowedLights(int32_t first, dynamic_array<ShadowedLight>& shadowed, VisibleLights& visible, int32_t end)
{
    for (int32_t i = first; i < end; ++i)
    {
        VisibleLightEntry& entry = visible.entries[uint32_t(i)];
        const bool shadows = entry.lightData != nullptr && entry.lightData->m_Shadows.type != 0;
        if (entry.onScreen != 0 && entry.castsVisibleShadows != 0 && shadows)
        {
            entry.shadowedLightIndex = int32_t(shadowed.size());
            ShadowedLight record;
            record.lightIndex = i;
            record.bounds = MinMaxAABB();
            shadowed.push_back(record);
        }
        else
            entry.shadowedLightIndex = -1;
    }
}

// Each entry holds a reference to its light data, so those are released before the entries go.
// Counts and flags are left alone; CullLights resets them itself.
void VisibleLights::Clear()
{
    for (VisibleLightEntry& entry : entries)
        ReleaseLightRenderData(entry.lightData);
    entries.clear();
}

// Handles directional lights at once on the main thread and leaves spot and point lights to jobs.
// It returns with those jobs pending, so results and params must both stay alive until
// lightFinishFence is done.
void CullLights(CullResults& results, const CullingSceneParams& params)
{
    // Caster jobs of an earlier culling hold their lights: they finish first.
    ReleaseShadowedLights(results);
    VisibleLights& lights = results.visibleLights;
    lights.Clear();
    lights.hasMainLight = lights.anyDirectionalShadows = lights.anyDirectionalFlag8 = lights.anyLocalFlag8 = false;
    lights.directionalCount = lights.spotCount = lights.pointCount = 0;
    lights.offScreenSpotCount = lights.offScreenPointCount = 0;
    // The callbacks count as well, because they can supply lights even when the light manager has
    // none.
    if (GetLightManager().GetLightCount() == 0 && GetGlobalCallbacks().addVisibleLights.GetCount() == 0)
        return;
    const bool shadowsOn = ActiveQualityLevel().shadows != 0;
    ShadowCullingInput planeOnly;
    if (results.shadowCullingInput == nullptr)
    {
        planeOnly.position = params.camera.cameraPosition;
        planeOnly.cullingMask = params.cullingMask;
        planeOnly.worldToClip = params.cullingMatrix;
        planeOnly.viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
    }
    const ShadowCullingInput& input = results.shadowCullingInput != nullptr ? *results.shadowCullingInput : planeOnly;

    LightCullingJobData* data = CreateLightCullingJobData();
    FindVisibleLights(*data, input.cullingMask);
    // Copied now because the finishing job destroys the culling data.
    results.localLightShadowFlags = data->shadowFlags;
    AddDirectionalLights(data->directional.data(), int32_t(data->directional.size()), lights);
    SetupLightCullingHeader(params, input, *data);
    InvokeLightCullingCallbacks(*data, results);
    // Stores a pointer, not a copy. CustomCull passes the params held in the results, which live
    // long enough for the light jobs.
    if (params.visibility != nullptr && params.visibility->useOcclusion)
        data->occlusionParams = &params;

    // Room for every light that could still be added, so later appends from the finishing job
    // don't reallocate arrays that running caster jobs may refer to. With 2 entries present, 30
    // local lights and 1 extra spot light, it is 33.
    const uint32_t capacity = uint32_t(lights.entries.size() + data->lights.size() + data->extra.spot.size() +
                                       data->extra.point.size());
    lights.entries.reserve(capacity);
    results.shadowedLights.reserve(capacity);
    if (shadowsOn)
    {
        // The entries added so far are collected here, so their caster culling can be scheduled
        // without waiting for the local lights.
        CollectShadowedLights(0, results.shadowedLights, lights, int32_t(lights.entries.size()));
        ScheduleShadowCasterCulling(int32_t(results.shadowedLights.size()), params, results);
    }

    // The culling runs after the scene culling (the shadow casters' input),
    // the assembly after the culling.
    ScheduleLocalLightCulling(results.lightFence, results.sceneFence, *data);
    auto* finish = static_cast<LightJobFinish*>(ORVEX_MALLOC(kMemTempJobAlloc, sizeof(LightJobFinish)));
    finish->results = &results;
    finish->data = data;
    // Must be read after the directional lights and callbacks have added their entries and before
    // the job is scheduled, since the job treats everything from this index on as its own.
    finish->firstNew = int32_t(lights.entries.size());
    finish->shadowsOn = shadowsOn;
    // An empty light fence means no local culling job was scheduled, so the job depends on the
    // scene culling directly. Otherwise the light fence already includes that wait.
    ScheduleJobDepends(results.lightFinishFence, &FinishLightCulling, finish,
                       results.lightFence.IsEmpty() ? results.sceneFence : results.lightFence);
}

// Overwrites only the camera, planes, mask and layer mode; the caller must have filled in the
// other fields. A plane count outside the array's range is clamped, so surplus planes are ignored
// and a negative count means none.
void SetupShadowCasterCullingParams(CullingSceneParams& params, const CullingCameraProperties& camera,
                                    uint32_t cullingMask, const Plane* planes, int32_t planeCount)
{
    params.camera = camera;
    planeCount = std::clamp(planeCount, 0, kMaxCullingPlanes);
    for (int32_t i = 0; i < planeCount; ++i)
        params.cullingPlanes[i] = planes[i];
    params.cullingPlaneCount = planeCount;
    params.cullingMask = cullingMask;
    // Layer distances are switched off by the mode alone, and whatever layerCullDistances holds is
    // left as it is.
    params.layerCullMode = kLayerCullNone;
}
