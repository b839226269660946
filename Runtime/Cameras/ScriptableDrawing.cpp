/*
 * Turns a script's DrawRenderers and DrawShadows commands into batched draws, in a prepare step
 * and a draw step. Preparing resolves the culling result, builds a reference-counted record and
 * schedules a job that fills it: items filtered and sorted for renderers, caster ranges with split
 * masks for shadows. Drawing waits for that job's fence, cuts the sorted list into ranges and
 * hands them to graphics jobs, which work on their own copies of the global shading context. The
 * record has to outlive both steps, and its job-written fields may be read only after the fence.
 */
#include "Runtime/Cameras/ScriptableDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <xxhash.h>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Cameras/ScriptableRenderContext.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderNodeLighting.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/RenderLoops/ShadowMapDrawing.h"
#include "Runtime/Renderers/LightmapData.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadingContext.h"

namespace
{
constexpr uint32_t kBatchKeySeed = 0x8F37154Bu;
// One job is wanted for every 256 nodes begun, up to kMaxJobsPerCommand; ComputeScriptDrawJobCount
// then limits the number to the worker threads.
constexpr int32_t kNodesPerJob = 256;
constexpr int32_t kMaxJobsPerCommand = 16;
// The built-in vector of the per-object light index range.
constexpr int32_t kLightIndexRangeVector = 112;
// Compared with a node's shadow casting mode. Such nodes are drawn with force-cull mode 0 and get
// a pass key of their own in DrawShadowSplitJobFunc.
constexpr uint32_t kShadowCastingTwoSided = 2;

// Copied into the batcher of every graphics job here. It is a plain pointer without
// synchronisation, so it must be set while no draw job is running.
BatcherPassApplyFunction s_ApplyPass = nullptr;

int32_t WorkerCount()
{
    return std::max(GetJobQueueThreadCount(), 1);
}

// Depths in a total order: -0 equals +0, NaN after every number.
int32_t CompareDepth(float a, float b)
{
    // std::sort needs a consistent order. With plain < a NaN would look equal to every number
    // while those numbers differ from one another, which breaks the sort's precondition; ranking
    // NaN last, and equal to another NaN, avoids that.
    const bool nanA = std::isnan(a), nanB = std::isnan(b);
    if (nanA || nanB)
        return nanA == nanB ? 0 : (nanA ? 1 : -1);
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The raw IEEE bits, of which the sorts use the top eight: the sign and the upper seven exponent
// bits. Depth -4 gives 0xC0, while -9 and -16 both give 0xC1, so for negative depths a larger
// magnitude never sorts earlier, and a bucket spans a factor of four.
uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Three-way result from < alone: negative when a comes first, positive when b does, 0 when neither
// is less. Depths go through CompareDepth instead because of NaN.
template<class T>
int32_t Compare(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

uint32_t LightmapIndexWord(const RenderNode& node)
{
    // Baked index in the low half, realtime index in the high half: baked 3 with realtime 1 gives
    // 0x00010003. The word is both a sort criterion and part of the pass key, so nodes with
    // different lightmaps never have equal keys.
    return uint32_t(node.sceneRecord.lightmapIndex) | uint32_t(node.sceneRecord.realtimeLightmapIndex) << 16;
}

// Index values from kLightmapIndexReserved upwards mean that the node has no lightmap of that
// kind; one real index of either kind is enough here.
bool HasLightmap(const RenderNode& node)
{
    return node.sceneRecord.lightmapIndex < kLightmapIndexReserved ||
           node.sceneRecord.realtimeLightmapIndex < kLightmapIndexReserved;
}

// The half-open ranges of `jobCount` jobs over `count` items: equal sizes,
// the last takes the rest.
void JobRange(int32_t count, int32_t jobCount, int32_t job, int32_t& first, int32_t& end)
{
    // With 10 items and 4 jobs the size is 2 and the ranges are 0-2, 2-4, 4-6 and 6-10. jobCount
    // must be above zero; if it exceeds count the size is 0 and the last job takes everything,
    // which is why callers limit the job count to the item count.
    const int32_t size = count / jobCount;
    first = job * size;
    end = job == jobCount - 1 ? count : first + size;
}

// --- DrawRenderers -------------------------------------------------------------

void CollectAndSortJob(void* userData)
{
    PreparedScriptDraw& draw = *static_cast<PreparedScriptDraw*>(userData);
    CollectScriptDrawItems(draw.settings, draw.nodes, draw.nodeCount, draw.items);
    SortScriptDrawItems(draw.items, draw.nodes, draw.settings.sorting.sortFlags, draw.order);
    // The job count was estimated from nodes before anything was filtered. Now that the items are
    // known it is lowered so that no range is empty, and 0 makes RunGraphicsJobs return at once.
    // Readers of jobCount must therefore wait for the fence first.
    if (draw.items.empty())
        draw.jobCount = 0;
    else
        draw.jobCount = std::min(draw.jobCount, int32_t(draw.items.size()));
}

// What one graphics job owns: a private shading context, which it may change without affecting
// other jobs, and its half-open item range. The device hands it back through the base pointer, and
// the job functions cast it down again.
struct ScriptDrawJob : GfxDeviceAsyncContext
{
    ShadingContext context;
    int32_t first = 0;
    int32_t end = 0;
};

// The per-object light index range of a node, (offset, count).
void NodeLightRange(const RenderSceneData& data, int32_t nodeIndex, uint32_t& offset, int32_t& count)
{
    // The offset is the list's position within the shared pair array: a list starting at pairs[12]
    // with three lights yields (12, 3). A node without a list yields (0, 0), whatever count
    // GetList left behind.
    bool offScreen = false;
    count = 0;
    const NodeLightPair* list = data.nodeLights.GetList(nodeIndex, count, offScreen);
    offset = list != nullptr ? uint32_t(list - data.nodeLights.pairs.data()) : 0u;
    if (list == nullptr)
        count = 0;
}

// Draws one range of the sorted items. For each item the per-node values are brought up to date
// first, then the pass key is formed; only when the batcher opens a new entry for that key is the
// pass set up, and the node is added last. The prepared draw is shared between the jobs and only
// read; the batcher, trackers and context belong to this job.
void DrawRenderersJobFunc(GfxDeviceAsyncContext* task, void* userData)
{
    ScriptDrawJob& job = *static_cast<ScriptDrawJob*>(task);
    const PreparedScriptDraw& draw = *static_cast<const PreparedScriptDraw*>(userData);
    const RenderSceneData* data = draw.sceneData;
    const RenderNode* nodes = draw.nodes;
    const int32_t nodeCount = draw.nodeCount;
    const uint32_t config = draw.settings.rendererConfiguration;
    const ProbeVolumeRecord defaultVolume = ProbeVolumeRecord::MakeDefault();
    ShadingContext& context = job.context;

    const SharedLightmapData* lightmaps = draw.lightmaps;
    SetLightmapDecodeValues(draw.lightmapDecode, Vector4f(1.0f, 1.0f, 0.0f, 0.0f), context);

    RenderObjectBatcher batcher;
    batcher.applyPass = s_ApplyPass;
    // Instancing needs both the script's flag and device support; dynamic batching depends on the
    // flag alone.
    batcher.Init(nodes, (draw.settings.drawFlags & kDrawFlagDynamicBatching) != 0,
                 (draw.settings.drawFlags & kDrawFlagInstancing) != 0 && GetGraphicsCaps().supportsInstancing);
    LodFadeTracker fade(batcher);
    LightmapSTTracker lightmapST(batcher);
    AmbientSHTracker sh(batcher);
    ProbeVolumeTracker volumes(batcher, data != nullptr ? data->probeVolumes.data() : nullptr,
                               data != nullptr ? int32_t(data->probeVolumes.size()) : 0,
                               data != nullptr ? data->defaultProbeVolume : defaultVolume);
    const bool blendProbes = data != nullptr && data->lightProbeSampler.HasTetrahedra();
    const bool singleProbe = data != nullptr && data->lightProbeSampler.HasProbes();

    bool haveLightRange = false;
    uint32_t lastOffset = 0;
    int32_t lastCount = 0;
    for (int32_t i = job.first; i < job.end; ++i)
    {
        // An empty order means the items already stand in drawing order, either unsorted or sorted
        // in place by the comparator. Otherwise the order holds item indices from the packed-key
        // sort.
        const size_t itemIndex = draw.order.empty() ? size_t(i) : size_t(draw.order[i]);
        if (itemIndex >= draw.items.size())
            continue;
        const ScriptDrawItem& item = draw.items[itemIndex];
        if (item.nodeIndex < 0 || item.nodeIndex >= nodeCount || item.material == nullptr || item.pass == nullptr)
            continue;
        const RenderNode& node = nodes[item.nodeIndex];

        if ((config & kDrawConfigLightIndices) != 0 && data != nullptr)
        {
            uint32_t offset = 0;
            int32_t count = 0;
            NodeLightRange(*data, item.nodeIndex, offset, count);
            // haveLightRange forces the first write. Without it a first node with range (0, 0)
            // would match the initial values, and the vector copied from the global context would
            // stay in use. The flush comes before the write because nodes already batched must be
            // drawn with the old range.
            if (!haveLightRange || offset != lastOffset || count != lastCount)
            {
                batcher.Flush();
                SetBuiltinVector(batcher.GetBuiltinValues(), kLightIndexRangeVector,
                                 Vector4f(float(offset), float(count), 0.0f, 0.0f));
                haveLightRange = true;
                lastOffset = offset;
                lastCount = count;
            }
        }
        // These flags reach the batcher only for the node that opens an entry. Both lightmap
        // indices are part of the key, so later nodes of the same entry agree on whether a
        // lightmap forbids instancing.
        uint32_t batchFlags = GetNodeBatchFlags(node);
        if ((config & kDrawConfigLightmaps) != 0)
        {
            lightmapST.Apply(node);
            // Under the lightmaps flag only a baked index rules out instancing; a realtime index
            // alone does so only under kDrawConfigLightmapLighting, tested below.
            if (node.sceneRecord.lightmapIndex < kLightmapIndexReserved)
                batchFlags &= ~kNodeBatchInstancing;
        }
        if ((config & kDrawConfigLightmapLighting) != 0 && HasLightmap(node))
            batchFlags &= ~kNodeBatchInstancing;
        if ((config & kDrawConfigProxyVolumes) != 0)
            volumes.Apply(node.proxyVolumeIndex);
        if ((config & kDrawConfigLightProbes) != 0 && data != nullptr)
            sh.ApplyForNode(data->lightProbeSampler, node, node.UsesLightProbes(blendProbes, singleProbe),
                            data->lightProbeSampler.ambientProbe);
        fade.Set(node.userWord);

        PassStateKey key;
        key.material = item.material;
        key.shader = item.shader;
        key.pass = item.pass;
        // Collected items carry -1 in reserved, so the sub-shader bits are the same for all of
        // them. The mirrored-transform bit and the fade class keep nodes that need different
        // winding or fade state out of one entry.
        key.keyWord = (uint32_t(uint16_t(item.reserved)) & kPassKeySubShaderMask) |
                      ((node.sceneRecord.transformType & 4u) != 0 ? kPassKeyOddNegativeScale : 0u) |
                      GetFadeSignClass(node.userWord) << kPassKeyFadeClassShift;
        key.extraWord = LightmapIndexWord(node);
        // The key is compared by the real material, shader and pass pointers, not by the hashed
        // batch key, so a hash collision while sorting can cost batching but cannot mix materials.
        if (batcher.BeginEntry(context, key, node))
        {
            // The node's lightmaps are put in the context before SetupPass, which is given that
            // context. Later nodes of the entry need no new setup because their lightmap indices
            // are in the key.
            if ((config & kDrawConfigLightmaps) != 0)
                SetupLightmapsForNode(lightmaps, node.sceneRecord.lightmapIndex, node.sceneRecord.realtimeLightmapIndex,
                                      context);
            batcher.SetupPass(context, *item.material, item.shader, item.pass, batchFlags, false);
        }
        batcher.AddNode(item.nodeIndex, item.subMesh);
    }
    // Nodes added since the last flush are still pending, so they are drawn before the instancing
    // keyword is cleared and the batcher released.
    batcher.Flush();
    context.keywords.Disable(kKeywordInstancingOn);
    batcher.Release();
}

// Runs `count` graphics jobs over `items` items with copies of the global
// shading context.
void RunGraphicsJobs(int32_t count, int32_t items, GfxAsyncJobFunction function, void* userData)
{
    // Without a global context there is nothing to copy, and without jobs nothing to run; both
    // cases draw nothing and report nothing.
    ShadingContext* global = ShadingContext::GetGlobal();
    if (count <= 0 || global == nullptr)
        return;
    dynamic_array<ScriptDrawJob*> jobs(kMemTempAlloc);
    jobs.resize_uninitialized(size_t(count));
    for (int32_t j = 0; j < count; ++j)
    {
        jobs[j] = ORVEX_NEW(ScriptDrawJob, kMemTempJobAlloc);
        // The copies are made on the calling thread before any job starts, so all jobs begin from
        // the same state, however the list is split.
        jobs[j]->context.CopyFrom(*global);
        JobRange(items, count, j, jobs[j]->first, jobs[j]->end);
    }
    // The array of ScriptDrawJob pointers is passed on as an array of base pointers, so the base
    // must stay at the start of ScriptDrawJob. The contexts are deleted right after this call, and
    // DrawShadowSplit passes a local as user data, so this relies on the device being finished
    // with both when it returns.
    GetGfxDevice().ExecuteAsync(count, function, reinterpret_cast<GfxDeviceAsyncContext**>(jobs.data()), userData,
                                nullptr);
    for (ScriptDrawJob* job : jobs)
        ORVEX_DELETE(job, kMemTempJobAlloc);
}

// --- DrawShadows ---------------------------------------------------------------

void CollectShadowGroupJob(void* userData)
{
    CollectShadowGroupCasters(*static_cast<PreparedShadowGroup*>(userData));
}

// Lives on the stack of DrawShadowSplit for one split: the group is borrowed, and the sorted keys
// name a range and a caster within it.
struct ShadowSplitDraw
{
    const PreparedShadowGroup* group = nullptr;
    dynamic_array<ShadowCasterSortKey> keys{kMemTempJobAlloc};
};

void DrawShadowSplitJobFunc(GfxDeviceAsyncContext* task, void* userData)
{
    ScriptDrawJob& job = *static_cast<ScriptDrawJob*>(task);
    const ShadowSplitDraw& draw = *static_cast<const ShadowSplitDraw*>(userData);
    const PreparedShadowGroup& group = *draw.group;
    const RenderNode* nodes = group.nodes;
    const int32_t nodeCount = group.nodeCount;
    const int32_t rangeCount = int32_t(group.ranges.size());
    const int32_t casterCount = int32_t(group.casters.size());
    ShadingContext& context = job.context;
    GfxDevice& device = GetGfxDevice();

    RenderObjectBatcher batcher;
    batcher.applyPass = s_ApplyPass;
    // Casters are batched with dynamic batching off and instancing on, whatever the script's draw
    // flags are.
    batcher.Init(nodes, false, true);
    LodFadeTracker fade(batcher);
    // The device's own force-cull mode is remembered, and forcedCull follows what was last set, so
    // the device is called only on a change and the original mode can be put back after the last
    // flush.
    const int32_t ownCull = device.GetForceCullMode();
    int32_t forcedCull = ownCull;
    for (int32_t i = job.first; i < job.end; ++i)
    {
        const ShadowCasterSortKey& key = draw.keys[i];
        const int32_t rangeIndex = key.GetRangeIndex();
        const int32_t casterIndex = key.GetEntryIndex();
        if (rangeIndex < 0 || rangeIndex >= rangeCount || casterIndex < 0 || casterIndex >= casterCount)
            continue;
        const ShadowCasterRange& range = group.ranges[rangeIndex];
        if (range.nodeIndex < 0 || range.nodeIndex >= nodeCount)
            continue;
        const RenderNode& node = nodes[range.nodeIndex];
        const ShadowCasterEntry& caster = group.casters[casterIndex];
        MaterialSharedData* material = caster.material != nullptr ? caster.material->shared : nullptr;
        Shader* shader = const_cast<Shader*>(caster.shader);
        int32_t passIndex = 0;
        // The pass is looked up again from the sub-shader index stored at collection; the pass
        // index returned here is not needed.
        ShaderPass* pass = shader != nullptr ? shader->GetShadowCasterPass(caster.subShaderIndex, passIndex) : nullptr;
        if (material == nullptr || pass == nullptr)
            continue;
        fade.Set(node.userWord);

        const bool twoSided = node.sceneRecord.GetShadowCastingMode() == kShadowCastingTwoSided;
        PassStateKey stateKey;
        stateKey.material = material;
        stateKey.shader = shader;
        stateKey.pass = pass;
        stateKey.keyWord = MakePassKeyWord(caster.subShaderIndex, node, false);
        // Puts the two-sided state in the key, so a change of cull mode always comes with a
        // different key and casters with different modes do not share an entry.
        stateKey.extraWord = twoSided ? 1u : 0u;
        if (batcher.BeginEntry(context, stateKey, node))
        {
            // The mode is changed only after the batcher has opened a new entry and before its
            // pass is set up. A run of two-sided casters thus sets mode 0 once, and the next
            // ordinary caster sets the device's own mode again.
            const int32_t cull = twoSided ? 0 : ownCull;
            if (cull != forcedCull)
            {
                device.SetForceCullMode(cull);
                forcedCull = cull;
            }
            batcher.SetupPass(context, *material, shader, pass, GetNodeBatchFlags(node), false);
        }
        batcher.AddNode(range.nodeIndex, caster.subMeshIndex);
    }
    batcher.Flush();
    if (forcedCull != ownCull)
        device.SetForceCullMode(ownCull);
    context.keywords.Disable(kKeywordInstancingOn);
    batcher.Release();
}

// Resolves a script's light index to its visible light and its shadow data. Both results are null
// when the index is out of range, the entry has no light data or the light has no shadowed entry.
// On success both point into the culling result and are valid only as long as its arrays are
// unchanged.
const VisibleLightEntry* ShadowedLightEntry(CullResults& results, int32_t lightIndex, ShadowedLight*& shadowed)
{
    shadowed = nullptr;
    const auto& entries = results.visibleLights.entries;
    if (lightIndex < 0 || size_t(lightIndex) >= entries.size() || entries[lightIndex].lightData == nullptr)
        return nullptr;
    const VisibleLightEntry& entry = entries[lightIndex];
    if (entry.shadowedLightIndex < 0 || size_t(entry.shadowedLightIndex) >= results.shadowedLights.size())
        return nullptr;
    shadowed = &results.shadowedLights[entry.shadowedLightIndex];
    return &entry;
}
} // namespace

// The material's upper half of a batch key: bits 16-23 from the render state hash, bits 24-31 from
// the keyword hash mixed with the shader id. A state hash ending in 0x34 and a mixed byte of 0x5A
// give 0x5A340000. The low 16 bits stay clear for the node's property sheet hash. The key only
// steers sorting, so collisions are harmless to what is drawn.
uint32_t MaterialBatchKeyBits(const MaterialSharedData& material, const Shader* shader)
{
    static_assert(sizeof(material.keywords.words) == 32, "the keyword state hashed is 32 bytes");
    const uint32_t keywordHash = XXH32(material.keywords.words, sizeof(material.keywords.words), kBatchKeySeed);
    const uint32_t shaderID = shader != nullptr ? uint32_t(shader->GetInstanceID()) : 0u;
    return (material.renderStateHash & 0xFFu) << 16 | ((keywordHash ^ shaderID) & 0xFFu) << 24;
}

void SetScriptableDrawPassApplication(BatcherPassApplyFunction apply)
{
    s_ApplyPass = apply;
}

void InitializeSortSettings(const Camera& camera, DrawRendererSortSettings& out)
{
    out.worldToCamera = camera.GetWorldToCameraMatrix();
    out.cameraPosition = camera.GetPosition();
    // With no flags the items keep collection order, so a caller that wants sorting must set its
    // flags after this call.
    out.sortFlags = 0;
    const int32_t mode = camera.GetRuntimeSettings().transparencySortMode;
    // Mode 1 forces sorting by distance, mode 2 by view depth; any other mode follows the camera's
    // projection.
    out.sortOrthographic = mode == 1 ? 0 : (mode == 2 ? 1 : (camera.GetSettings().orthographic ? 1 : 0));
}

// CollectScriptDrawItems forms the same value from its cached material part, so a change to the
// key layout has to be made in both places.
uint32_t MakeScriptDrawBatchKey(const RenderNode& node, const MaterialSharedData& material, const Shader* shader)
{
    return (node.propertySheetHash[0] & 0xFFFFu) | MaterialBatchKeyBits(material, shader);
}

// Finds the first pass of the active sub-shader whose light-mode tag equals passName, an interned
// tag id rather than an index. Other sub-shaders are not tried. A pass name disabled on the
// material, a missing shader or no active sub-shader all give null with passIndex -1.
ShaderPass* FindScriptDrawPass(const MaterialSharedData& material, int32_t passName, int32_t& passIndex)
{
    passIndex = -1;
    for (int32_t disabled : material.disabledPasses)
        if (disabled == passName)
            return nullptr;
    const Shader* shader = material.shader;
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return nullptr;
    const int32_t active = runtime->activeSubShader;
    if (active < 0 || active >= runtime->GetSubShaderCount())
        return nullptr;
    const SubShader& subShader = *runtime->GetSubShader(active);
    const int32_t lightModeTag = ShaderTag::GetKnownTag(kTagLightMode);
    for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
    {
        ShaderPass* pass = subShader.GetPass(p);
        const auto at = pass->tags.find(lightModeTag);
        if (at != pass->tags.end() && at->second == passName)
        {
            passIndex = p;
            return pass;
        }
    }
    return nullptr;
}

void CollectScriptDrawItems(const DrawRendererSettings& settings, const RenderNode* nodes, int32_t nodeCount,
                            dynamic_array<ScriptDrawItem>& items)
{
    const DrawRendererSortSettings& sorting = settings.sorting;
    const Matrix4x4f& view = sorting.worldToCamera;
    // What a material gives every item of it: its pass, the shader's queue
    // and the material's part of the batch key, looked up once per material
    // (materials do not change while the collection runs).
    struct MaterialEntry
    {
        const MaterialSharedData* material = nullptr;
        ShaderPass* pass = nullptr;
        int32_t passIndex = -1;
        int32_t shaderQueue = 0;
        uint32_t keyBits = 0;
    };
    // A direct-mapped cache on the stack: a material hashing to a taken slot simply replaces the
    // entry there, which costs a repeated lookup and never a wrong result, because the pointer is
    // compared. Materials without the wanted pass are cached too, with a null pass.
    MaterialEntry cache[64];
    constexpr int32_t kPrefetchAhead = 8;
    for (int32_t n = 0; n < nodeCount; ++n)
    {
        // Nodes are large and the collection reads a few fields of each: the
        // lines of a later node are asked for while this one is worked on.
        if (n + kPrefetchAhead < nodeCount)
        {
            const RenderNode& ahead = nodes[n + kPrefetchAhead];
            __builtin_prefetch(&ahead.sceneRecord.worldBounds);
            __builtin_prefetch(&ahead.materials);
            __builtin_prefetch(&ahead.propertySheetHash);
        }
        const RenderNode& node = nodes[n];
        // The range test must come before the shift, since shifting a 32-bit value by 32 or more,
        // or by a negative amount, is undefined.
        if (node.layer < 0 || node.layer >= 32 || (settings.layerMask & (1u << node.layer)) == 0)
            continue;
        const Vector3f centre = node.sceneRecord.worldBounds.m_Center;
        const float viewDepth =
            view.Get(2, 0) * centre.x + view.Get(2, 1) * centre.y + view.Get(2, 2) * centre.z + view.Get(2, 3);
        float depth = viewDepth;
        if (sorting.sortOrthographic == 0)
        {
            // Perspective sorting uses the negated squared distance: nodes 3 and 5 units away get
            // -9 and -25, so ascending order draws the farther one first. No root is needed
            // because squaring keeps the order.
            const Vector3f d = centre - sorting.cameraPosition;
            depth = -(d.x * d.x + d.y * d.y + d.z * d.z);
        }
        // A larger fudge lowers the depth and so moves the node earlier in back-to-front order. In
        // perspective it is taken from a squared distance, so its effect in world units shrinks
        // with distance. minusViewDepth is left without it.
        depth -= node.sortingFudge;
        // materialIndex is stored in 16 bits, so 65535 is the last slot that can be represented.
        const int32_t materialCount = std::min(node.materialCount, 0xFFFF + 1);
        for (int32_t m = 0; m < materialCount; ++m)
        {
            const RenderNodeMaterial& slot = node.materials[m];
            MaterialSharedData* material = slot.shared;
            if (material == nullptr)
                continue;
            // Drops the low address bits, multiplies by the golden-ratio constant of
            // multiplicative hashing and keeps the top 6 of 32 bits, giving a slot from 0 to 63.
            // Null materials were skipped above, so an empty entry never matches.
            MaterialEntry& entry = cache[uint32_t((uintptr_t(material) >> 4) * 2654435761u) >> 26];
            if (entry.material != material)
            {
                entry = MaterialEntry();
                entry.material = material;
                const RuntimeShader* runtime =
                    material->shader != nullptr ? material->shader->GetRuntimeShader() : nullptr;
                if (runtime != nullptr)
                {
                    entry.pass = FindScriptDrawPass(*material, settings.shaderPassName, entry.passIndex);
                    entry.shaderQueue = runtime->renderQueue;
                    entry.keyBits = MaterialBatchKeyBits(*material, material->shader);
                }
            }
            if (entry.pass == nullptr)
                continue;
            // A negative custom queue means the slot has none and the shader's queue applies. The
            // range filter sees the full value; only the stored copy is clamped to 16 bits, so
            // 40000 is kept as 32767.
            const int32_t queue = slot.customRenderQueue >= 0 ? slot.customRenderQueue : entry.shaderQueue;
            if (queue < settings.renderQueueMin || queue > settings.renderQueueMax)
                continue;
            ScriptDrawItem& item = items.emplace_back();
            item.shader = material->shader;
            item.batchKey = (node.propertySheetHash[0] & 0xFFFFu) | entry.keyBits;
            item.nodeIndex = n;
            item.renderQueue = int16_t(std::clamp(queue, -32768, 32767));
            item.subMesh = int16_t(node.sceneRecord.staticBatchFirstSubMesh + m);
            item.reserved = -1;
            item.materialIndex = uint16_t(m);
            item.sortDepth = depth;
            item.minusViewDepth = -viewDepth;
            // The mask matters: a sub-mesh stored as a negative 16-bit number would otherwise be
            // sign-extended over the lightmap word in the upper half.
            item.geometryWord = uint32_t(node.lightmapWord) << 16 | (uint32_t(item.subMesh) & 0xFFFFu);
            item.sortingKey = 0x80008000u;
            item.sortingGroupWord = 0xFFFFF000u;
            item.material = material;
            item.pass = entry.pass;
            item.passIndex = entry.passIndex;
        }
    }
}

// The strict order behind the comparator sort: the first enabled criterion that differs decides,
// and the node index settles what is left, so nodes stay in queue order although std::sort is not
// stable. Items of the same node that no criterion separates count as equivalent.
bool ScriptDrawItemGoesBefore(const ScriptDrawItem& a, const ScriptDrawItem& b, const RenderNode* nodes,
                              uint32_t sortFlags)
{
    const RenderNode& na = nodes[a.nodeIndex];
    const RenderNode& nb = nodes[b.nodeIndex];
    const RendererSceneRecord& ra = na.sceneRecord;
    const RendererSceneRecord& rb = nb.sceneRecord;
    int32_t c = 0;
    if ((sortFlags & kDrawSortSortingKey) != 0 && (c = Compare(ra.sortingKey, rb.sortingKey)) != 0)
        return c < 0;
    if ((sortFlags & kDrawSortRenderQueue) != 0 && (c = Compare(a.renderQueue, b.renderQueue)) != 0)
        return c < 0;
    if ((sortFlags & kDrawSortBackToFront) != 0)
    {
        if ((c = CompareDepth(a.sortDepth, b.sortDepth)) != 0)
            return c < 0;
        // Group words from 0xFFFFF000 upwards mean no sorting group. The words are compared as
        // soon as one side is in a group, and at equal depth this puts grouped nodes before
        // ungrouped ones.
        const bool grouped = ra.sortingGroupWord < 0xFFFFF000u || rb.sortingGroupWord < 0xFFFFF000u;
        if (grouped && (c = Compare(ra.sortingGroupWord, rb.sortingGroupWord)) != 0)
            return c < 0;
        if ((c = Compare(uint16_t(na.subBatchWord), uint16_t(nb.subBatchWord))) != 0)
            return c < 0;
        // At equal depth, the items of one node follow its material slots, so layered transparent
        // materials keep their order.
        if (a.nodeIndex == b.nodeIndex && a.batchKey != b.batchKey &&
            (c = Compare(a.materialIndex, b.materialIndex)) != 0)
            return c < 0;
    }
    if ((sortFlags & kDrawSortQuantizedFrontToBack) != 0 &&
        (c = Compare(FloatBits(a.sortDepth) >> 24, FloatBits(b.sortDepth) >> 24)) != 0)
        return c < 0;
    if ((sortFlags & kDrawSortStateChanges) != 0)
    {
        // Statically batched items come before all others and have their own criteria. Two of them
        // that agree on batch key, lightmap word and first sub-mesh are equivalent: neither the
        // sub-batch criterion nor the node index is consulted for them.
        const bool batchedA = ra.staticBatchSubMeshCount != 0;
        const bool batchedB = rb.staticBatchSubMeshCount != 0;
        if (batchedA != batchedB)
            return batchedA;
        if (batchedA)
        {
            if ((c = Compare(a.batchKey, b.batchKey)) != 0)
                return c < 0;
            if ((c = Compare(na.lightmapWord, nb.lightmapWord)) != 0)
                return c < 0;
            if ((c = Compare(ra.staticBatchFirstSubMesh, rb.staticBatchFirstSubMesh)) != 0)
                return c < 0;
            return false;
        }
        if ((c = Compare(LightmapIndexWord(na), LightmapIndexWord(nb))) != 0)
            return c < 0;
        if ((c = Compare(a.batchKey, b.batchKey)) != 0)
            return c < 0;
        // Descending, unlike the criteria above it: the larger geometry word goes first.
        if ((c = Compare(a.geometryWord, b.geometryWord)) != 0)
            return c > 0;
    }
    if ((sortFlags & kDrawSortSubBatchDescending) != 0 &&
        (c = Compare(uint16_t(na.subBatchWord), uint16_t(nb.subBatchWord))) != 0)
        return c > 0;
    return a.nodeIndex < b.nodeIndex;
}

// With only the flags whose criteria are plain unsigned fields (sorting key,
// render queue, quantized depth, sub-batch word) and room for them beside
// the item index, one 64-bit key per item orders the items exactly as the
// comparator does: the criteria in order, then the item index, which follows
// the node index (items are collected in node order; items of one node are
// equivalent). Answers false when the flags need the comparator.
bool BuildPackedSortKeys(const dynamic_array<ScriptDrawItem>& items, const RenderNode* nodes, uint32_t sortFlags,
                         dynamic_array<uint64_t>& keys)
{
    constexpr uint32_t kPackable =
        kDrawSortSortingKey | kDrawSortRenderQueue | kDrawSortQuantizedFrontToBack | kDrawSortSubBatchDescending;
    if ((sortFlags & ~kPackable) != 0)
        return false;
    // The fewest bits that can hold every item index, at least one: 256 items need 8 bits, 300
    // need 9.
    int32_t indexBits = 1;
    while (indexBits < 40 && (uint64_t(1) << indexBits) < uint64_t(items.size()))
        ++indexBits;
    // All four criteria need 72 bits and never fit. Sorting key, queue and depth take 56, which
    // leaves 8 bits, so that combination is packed only for up to 256 items; larger lists go to
    // the comparator.
    const int32_t width = ((sortFlags & kDrawSortSortingKey) != 0 ? 32 : 0) +
                          ((sortFlags & kDrawSortRenderQueue) != 0 ? 16 : 0) +
                          ((sortFlags & kDrawSortQuantizedFrontToBack) != 0 ? 8 : 0) +
                          ((sortFlags & kDrawSortSubBatchDescending) != 0 ? 16 : 0);
    if (width + indexBits > 64)
        return false;
    keys.resize_uninitialized(items.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        const ScriptDrawItem& item = items[i];
        uint64_t key = 0;
        if ((sortFlags & kDrawSortSortingKey) != 0)
            key = nodes[item.nodeIndex].sceneRecord.sortingKey;
        // Flipping the top bit makes signed queues compare correctly as unsigned: -1 becomes
        // 0x7FFF and 0 becomes 0x8000.
        if ((sortFlags & kDrawSortRenderQueue) != 0)
            key = key << 16 | (uint16_t(item.renderQueue) ^ 0x8000u);
        if ((sortFlags & kDrawSortQuantizedFrontToBack) != 0)
            key = key << 8 | FloatBits(item.sortDepth) >> 24;
        // The complement turns the descending criterion into an ascending one: sub-batch 5 becomes
        // 0xFFFA and 3 becomes 0xFFFC, so 5 sorts first.
        if ((sortFlags & kDrawSortSubBatchDescending) != 0)
            key = key << 16 | uint16_t(~uint16_t(nodes[item.nodeIndex].subBatchWord));
        keys[i] = key << indexBits | uint64_t(i);
    }
    return true;
}

// Least-significant-digit radix sort of the low `bits` bits of keys that
// are unique (their low part is the item index), so the order is the one
// any sort gives.
void RadixSortUniqueKeys(dynamic_array<uint64_t>& keys, int32_t bits)
{
    constexpr int32_t kDigitBits = 11;
    constexpr uint32_t kBuckets = 1u << kDigitBits;
    const size_t count = keys.size();
    dynamic_array<uint64_t> buffer(kMemTempJobAlloc);
    buffer.resize_uninitialized(count);
    uint64_t* from = keys.data();
    uint64_t* to = buffer.data();
    uint32_t offsets[kBuckets];
    // One pass per 11-bit digit, lowest first: 30 used bits take three passes, at shifts 0, 11 and
    // 22. Each pass must keep the order of equal digits, or the work of the earlier passes would
    // be lost; the forward scatter below does so.
    for (int32_t shift = 0; shift < bits; shift += kDigitBits)
    {
        std::fill(std::begin(offsets), std::end(offsets), 0u);
        for (size_t i = 0; i < count; ++i)
            ++offsets[(from[i] >> shift) & (kBuckets - 1u)];
        // Turns the bucket counts into start positions: counts 2, 0, 3 become 0, 2, 2. The scatter
        // then advances a bucket's position with each key it places.
        uint32_t sum = 0;
        for (uint32_t& offset : offsets)
        {
            const uint32_t bucket = offset;
            offset = sum;
            sum += bucket;
        }
        for (size_t i = 0; i < count; ++i)
            to[offsets[(from[i] >> shift) & (kBuckets - 1u)]++] = from[i];
        std::swap(from, to);
    }
    // After an odd number of passes the sorted keys lie in the temporary buffer and must be copied
    // back.
    if (from != keys.data())
        std::copy(from, from + count, keys.data());
}

void SortScriptDrawItems(dynamic_array<ScriptDrawItem>& items, const RenderNode* nodes, uint32_t sortFlags,
                         dynamic_array<uint32_t>& order)
{
    // The caller tells the two outcomes apart by this array: the packed path leaves the items in
    // place and fills the order, while the comparator path moves the items and leaves the order
    // empty. With no flags or fewer than two items, nothing changes at all.
    order.clear();
    if (sortFlags == 0 || items.size() < 2)
        return;
    dynamic_array<uint64_t> keys(kMemTempJobAlloc);
    if (BuildPackedSortKeys(items, nodes, sortFlags, keys))
    {
        // Must give the same width as the loop in BuildPackedSortKeys; otherwise the mask below
        // would cut the item index out of the key at the wrong place.
        int32_t indexBits = 1;
        while (indexBits < 40 && (uint64_t(1) << indexBits) < uint64_t(items.size()))
            ++indexBits;
        // The OR of all keys shows the highest bit in use, so the radix sort can skip digits that
        // are zero everywhere: with bit 29 the highest, three passes do instead of six.
        uint64_t all = 0;
        for (uint64_t key : keys)
            all |= key;
        int32_t usedBits = 64;
        while (usedBits > 1 && (all >> (usedBits - 1)) == 0)
            --usedBits;
        // For short lists, clearing and summing 2048 buckets in every pass would outweigh the
        // sorting itself.
        if (keys.size() < 1024)
            std::sort(keys.begin(), keys.end());
        else
            RadixSortUniqueKeys(keys, usedBits);
        const uint64_t mask = (uint64_t(1) << indexBits) - 1u;
        order.resize_uninitialized(keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            order[i] = uint32_t(keys[i] & mask);
        return;
    }
    std::sort(items.begin(), items.end(),
              [nodes, sortFlags](const ScriptDrawItem& a, const ScriptDrawItem& b)
              { return ScriptDrawItemGoesBefore(a, b, nodes, sortFlags); });
}

int32_t ComputeScriptDrawJobCount(int32_t nodeCount, int32_t workerCount)
{
    // Rounds up: 1000 nodes ask for 4 jobs, and 8 workers give 4. 10000 nodes ask for 40, are cut
    // to 16 by the cap and then to 8 by the workers. The result is at least 1, even for no nodes.
    const int32_t byNodes = (std::max(nodeCount, 0) + kNodesPerJob - 1) / kNodesPerJob;
    const int32_t wanted = std::max(1, std::min({byNodes, kMaxJobsPerCommand, 2 * workerCount + 2}));
    return std::max(1, std::min(workerCount, wanted));
}

void PreparedScriptDraw::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // A draw may be dropped without ever being drawn, with its job still writing to it. The last
    // owner waits for the job before letting go of the scene data, whose nodes the job reads, and
    // before freeing the record.
    SyncFence(fence);
    if (sceneData != nullptr)
        sceneData->Release();
    PreparedScriptDraw* self = this;
    ORVEX_DELETE(self, kMemTempJobAlloc);
}

void PreparedShadowGroup::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The job reads nodes held by the group's own caster queue, so waiting here is enough and
    // there is no scene data to release.
    SyncFence(fence);
    PreparedShadowGroup* self = this;
    ORVEX_DELETE(self, kMemTempJobAlloc);
}

uint32_t ComputeShadowSplitMask(const AABB& bounds, const Matrix4x4f& lightMatrix, const ShadowSplitData* splits,
                                int32_t splitCount)
{
    const int32_t count = std::clamp(splitCount, 0, 32);
    // Bit k stands for split k, so four splits start as 0xF. 32 is handled apart because shifting
    // a 32-bit one by 32 is undefined.
    uint32_t mask = count == 32 ? 0xFFFFFFFFu : (1u << count) - 1u;
    if (count > 0 && splits[0].cullingSphere.w > 0.0f)
    {
        // Columns 0 and 1 of the light's matrix span the plane across its direction. Only the
        // distance within that plane is tested, so a caster far up the light's direction, which
        // can still throw a shadow into the sphere, is kept.
        const Vector3f right(lightMatrix.Get(0, 0), lightMatrix.Get(1, 0), lightMatrix.Get(2, 0));
        const Vector3f up(lightMatrix.Get(0, 1), lightMatrix.Get(1, 1), lightMatrix.Get(2, 1));
        const Vector3f& c = bounds.m_Center;
        const Vector3f& e = bounds.m_Extent;
        const float radius = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
        const float nodeX = Dot(c, right), nodeY = Dot(c, up);
        for (int32_t k = 0; k < count; ++k)
        {
            const Vector4f& sphere = splits[k].cullingSphere;
            const Vector3f centre(sphere.x, sphere.y, sphere.z);
            const float dx = Dot(centre, right) - nodeX, dy = Dot(centre, up) - nodeY;
            // A sphere of radius 10 and a box with half extents (1, 2, 2), whose radius is 3,
            // reach 13: a sideways distance of 12 keeps the split, 14 clears it.
            const float reach = sphere.w + radius;
            // A NaN distance or reach keeps the bit: the planes decide.
            if (dx * dx + dy * dy > reach * reach)
                mask &= ~(1u << k);
        }
    }
    for (int32_t k = 0; k < count; ++k)
    {
        // The plane count comes from the command's data, so it is limited to the size of the fixed
        // plane array.
        const int32_t planes = std::clamp(splits[k].cullingPlaneCount, 0, kMaxCullingPlanes);
        if ((mask & (1u << k)) != 0 && !IntersectAABBPlanes(bounds, splits[k].cullingPlanes, planes))
            mask &= ~(1u << k);
    }
    return mask;
}

void CollectShadowGroupCasters(PreparedShadowGroup& group)
{
    const RenderNode* nodes = group.nodes;
    const int32_t nodeCount = group.nodeCount;
    const int32_t casterPassName = ShaderTag::Intern("SHADOWCASTER");
    for (int32_t n = 0; n < nodeCount; ++n)
    {
        const RenderNode& node = nodes[n];
        // A node's casters are appended one after another, so a half-open index range describes
        // them. A node that adds none gets no range.
        const int32_t first = int32_t(group.casters.size());
        for (int32_t m = 0; m < node.materialCount; ++m)
        {
            const RenderNodeMaterial& slot = node.materials[m];
            const MaterialSharedData* material = slot.shared;
            const Shader* shader = material != nullptr ? material->shader : nullptr;
            if (shader == nullptr)
                continue;
            const int32_t subShader = shader->GetActiveSubShaderIndex();
            int32_t passIndex = 0;
            if (shader->GetShadowCasterPass(subShader, passIndex) == nullptr)
                continue;
            if (std::find(material->disabledPasses.begin(), material->disabledPasses.end(), casterPassName) !=
                material->disabledPasses.end())
                continue;
            // The entry keeps the address of the material slot, and the range below that of the
            // node's bounds. Both point into the group's node queue, which must not change while
            // the group is in use.
            group.casters.push_back(
                ShadowCasterEntry{node.sceneRecord.staticBatchFirstSubMesh + m, passIndex, shader, &slot, subShader});
        }
        const int32_t end = int32_t(group.casters.size());
        if (end == first)
            continue;
        const AABB& bounds = node.sceneRecord.worldBounds;
        const uint32_t mask =
            ComputeShadowSplitMask(bounds, group.lightMatrix, group.splits.data(), int32_t(group.splits.size()));
        // A range is stored even when its mask is 0; DrawShadowSplit leaves it out by testing the
        // mask.
        group.ranges.push_back(ShadowCasterRange{&bounds, n, mask, first, end});
    }
}

// --- The context's steps -------------------------------------------------------------

PreparedScriptDraw* ScriptableRenderContext::PrepareDrawRenderers(const DrawRendererSettings& settings)
{
    CullResults* results = FindCullResults(settings.cullResults);
    if (results == nullptr)
    {
        ORVEX_REPORT_TEXT(kLogModeError, 0, "A valid CullResults must be assigned to DrawRenderers");
        return nullptr;
    }
    RenderSceneData& data = results->PrepareRenderSceneData();
    const int32_t nodeCount = data.nodeQueue.GetNodeCount();
    // An empty queue is an ordinary case, so null is returned without an error, unlike the missing
    // result above.
    if (nodeCount == 0)
        return nullptr;
    PreparedScriptDraw* draw = ORVEX_NEW(PreparedScriptDraw, kMemTempJobAlloc);
    draw->settings = settings;
    // The reference keeps the nodes alive for the job and for the later draw;
    // PreparedScriptDraw::Release gives it back.
    data.AddRef();
    draw->sceneData = &data;
    draw->nodes = data.nodeQueue.GetNodes();
    draw->nodeCount = nodeCount;
    draw->jobCount = ComputeScriptDrawJobCount(nodeCount, WorkerCount());
    draw->items.reserve(size_t(nodeCount));
    // Scheduled last, because the job may start at once and reads the fields set above. From here
    // until the fence is passed, the items, order and jobCount belong to the job.
    ScheduleJob(draw->fence, &CollectAndSortJob, draw);
    return draw;
}

void ScriptableRenderContext::DrawPreparedRenderers(PreparedScriptDraw* draw)
{
    if (draw == nullptr)
        return;
    SyncFence(draw->fence);
    // The per-node light lists are written by a separate job, so they are waited for only when the
    // graphics jobs will read them.
    if ((draw->settings.rendererConfiguration & kDrawConfigLightIndices) != 0 && draw->sceneData != nullptr)
        SyncFence(draw->sceneData->nodeLights.fence);
    // The scene's lightmaps, held on the main thread while the jobs run.
    LightmapSettings* lightmapSettings = GetLightmapSettings();
    draw->lightmaps = lightmapSettings != nullptr ? lightmapSettings->GetSharedData() : nullptr;
    if (lightmapSettings != nullptr)
        draw->lightmapDecode = lightmapSettings->GetLightmapDecodeValues();
    RunGraphicsJobs(draw->jobCount, int32_t(draw->items.size()), &DrawRenderersJobFunc, draw);
    if (draw->lightmaps != nullptr)
        ReleaseLightmapData(draw->lightmaps);
    draw->lightmaps = nullptr;
}

// Prepares one group of shadow commands that share a light: the culling result and light index are
// read from the first command only, the split data from all. Every failure returns null before the
// group is allocated, so there is nothing to free on those paths.
PreparedShadowGroup* ScriptableRenderContext::PrepareShadowDraws(const DrawShadowsSettings* const* commands,
                                                                 int32_t count)
{
    if (count <= 0)
        return nullptr;
    CullResults* results = FindCullResults(commands[0]->cullResults);
    if (results == nullptr)
    {
        ORVEX_REPORT_TEXT(kLogModeError, 0, "A valid CullResults must be assigned to DrawShadows");
        return nullptr;
    }
    ShadowedLight* shadowed = nullptr;
    const VisibleLightEntry* entry = ShadowedLightEntry(*results, commands[0]->lightIndex, shadowed);
    if (entry == nullptr)
    {
        ORVEX_REPORT_TEXT(kLogModeError, 0, "Light index must be a valid shadow casting light");
        return nullptr;
    }
    // The caster lists are written by the light's culling jobs and may be read only after this
    // wait.
    SyncFence(shadowed->fence);
    bool any = false;
    for (const CullingVisibleList& casters : shadowed->casters)
        any = any || casters.count > 0;
    if (!any)
    {
        ORVEX_REPORT_TEXT(kLogModeError, 0,
                          "No valid shadow casters, use CullResults.GetShadowCasterBounds to determine if there are "
                          "visible shadow caster for the light");
        return nullptr;
    }

    PreparedShadowGroup* group = ORVEX_NEW(PreparedShadowGroup, kMemTempJobAlloc);
    CullingSceneParams params;
    // Copies only the leading part of the parameters from the camera's culling; the node sets come
    // from the shadowed light's own culling, so that its caster lists are matched with the sets
    // they index.
    static_cast<CullingSceneParamsPrefix&>(params) = results->sceneParams;
    for (int32_t set = 0; set < kCullingNodeSetCount; ++set)
        params.nodeSets[set] = shadowed->cullingParams.nodeSets[set];
    params.lodData = results->lodData.data();
    params.lodDataCount = int32_t(results->lodData.size());
    CullingOutput casters;
    for (int32_t set = 0; set < kCullingNodeSetCount; ++set)
        casters.visible[set] = shadowed->casters[set];
    const RenderNodeLODFadeData lodFade{results->lodData.data(), int32_t(results->lodData.size())};
    if (RenderNodePrepareContext* prepare =
            PrepareRenderNodeQueue(group->casterQueue, params, casters, lodFade, 0, nullptr))
        FinishRenderNodeQueue(prepare);
    group->nodes = group->casterQueue.GetNodes();
    group->nodeCount = group->casterQueue.GetNodeCount();
    group->lightMatrix = entry->lightData->m_LocalToWorld;
    group->splits.reserve(size_t(count));
    // Command order is kept, so bit k in the ranges' masks means commands[k].
    for (int32_t i = 0; i < count; ++i)
        group->splits.push_back(commands[i]->splitData);
    ScheduleJob(group->fence, &CollectShadowGroupJob, group);
    return group;
}

void ScriptableRenderContext::DrawShadowSplit(PreparedShadowGroup* group, uint32_t mask)
{
    if (group == nullptr)
        return;
    SyncFence(group->fence);
    ShadowSplitDraw draw;
    draw.group = group;
    ShadowCullingInput identity;
    // The split's projection is not given to the sort keys, so a caster's key is the same for
    // whichever split is drawn.
    identity.shadowWorldToClip.SetIdentity();
    for (int32_t r = 0; r < int32_t(group->ranges.size()); ++r)
        if ((group->ranges[r].passMask & mask) != 0)
            ComputeShadowCasterSortKeys(identity, group->ranges.data(), r, group->casters.data(), group->nodes,
                                        draw.keys);
    if (draw.keys.empty())
        return;
    std::sort(draw.keys.begin(), draw.keys.end(),
              [](const ShadowCasterSortKey& a, const ShadowCasterSortKey& b) { return a.key < b.key; });
    // Limited to the number of keys so that every job has at least one caster to draw; the keys
    // are known to be non-empty here.
    const int32_t jobCount =
        std::min(ComputeScriptDrawJobCount(group->nodeCount, WorkerCount()), int32_t(draw.keys.size()));
    RunGraphicsJobs(jobCount, int32_t(draw.keys.size()), &DrawShadowSplitJobFunc, &draw);
}
