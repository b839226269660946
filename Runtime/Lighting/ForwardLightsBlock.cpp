/*
 * Picks the lights that light an object in forward rendering and packs them into a variable-size
 * block in a byte buffer. Jobs first gather, for the nodes that need them, the visible lights
 * touching the node, sorted by importance, and a combine step joins the per-job lists behind one
 * offset table. BuildForwardLightsBlock then splits such a list into a main light, additional
 * lights, vertex lights and a rest folded into spherical harmonics. Lists hold indices into the
 * visible lights and blocks hold pointers to the entries, so those entries must stay in place
 * while either is in use.
 */
#include "Runtime/Lighting/ForwardLightsBlock.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// Target number of node-light pairs per job. 100 nodes with 20 lights make 2000 pairs, so 4 jobs
// are wanted and a job takes about 25 nodes.
constexpr int32_t kPairsPerJob = 500;
constexpr int32_t kMaxForwardVertexLights = 4;
constexpr int32_t kMaxVertexLitLights = 8;
// A material queue above this makes its node need forward lights even on a deferred path; 2500
// itself still counts as opaque.
constexpr int32_t kOpaqueQueueLimit = 2500;
// The transition blend's epsilon: the single-precision 0.001 widened.
constexpr double kTransitionEpsilon = double(0.001f);

// Shift added to a light's computed importance, so that the descending sort favours important
// lights and holds back unimportant ones. BlendsAround measures its gaps against the same
// constant.
float RenderModeBias(int32_t mode)
{
    if (mode == kLightRenderModeImportant)
        return kImportantLightBias;
    if (mode == kLightRenderModeNotImportant)
        return -kImportantLightBias;
    return 0.0f;
}

float SquaredLength(const Vector3f& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// The visible-light list's groups as index ranges, clamped to the entries.
struct LightGroups
{
    // Group g spans begin[g] up to begin[g + 1], in the order directional, spot, point, off-screen
    // spot, off-screen point; five groups need six bounds.
    int32_t begin[6];

    explicit LightGroups(const VisibleLights& lights)
    {
        const int32_t total = int32_t(lights.entries.size());
        const int32_t counts[5] = {lights.directionalCount, lights.spotCount, lights.pointCount,
                                   lights.offScreenSpotCount, lights.offScreenPointCount};
        begin[0] = 0;
        // A negative count acts as zero and no bound passes the entry total. Counts 1, 2, 3, 0, 1
        // give bounds 0, 1, 3, 6, 6, 7 with seven entries, but 0, 1, 3, 4, 4, 4 with four.
        for (int32_t g = 0; g < 5; ++g)
            begin[g + 1] = std::clamp(begin[g] + std::max(counts[g], 0), begin[g], total);
    }
};

bool SpotTouchesNode(const VisibleLightEntry& entry, const RenderNode& node)
{
    // The box test is cheap and runs first; the frustum test builds several matrices, so it is
    // kept for nodes whose world box meets the light's bounds.
    return IntersectAABBAABB(node.sceneRecord.worldBounds, entry.bounds) &&
           !IsOutsideSpotFrustum(entry, node.sceneRecord.localBounds, node.sceneRecord.worldMatrix);
}

bool PointTouchesNode(const VisibleLightEntry& entry, const RenderNode& node)
{
    // The world box of a rotated node is looser than the node itself, so a hit on it is confirmed
    // against the local box under the node's matrix.
    const Sphere sphere(entry.position, entry.range);
    if (!IntersectSphereAABB(node.sceneRecord.worldBounds, sphere))
        return false;
    const int scale = (node.sceneRecord.transformType & kTransformNonUniformScale) != 0 ? kNonUniformScaleTransform
                                                                                        : kUniformScaleTransform;
    return IntersectSphereTransformedAABB(node.sceneRecord.localBounds, node.sceneRecord.worldMatrix, scale, sphere);
}

// Adds the entries of [begin, end) that touch the node; their number.
template<class Touches>
int32_t AddLocalLights(dynamic_array<NodeLightPair>& pairs, const VisibleLights& lights, int32_t begin, int32_t end,
                       const RenderNode& node, uint32_t layerMask, bool lightmapped, Touches touches)
{
    int32_t added = 0;
    for (int32_t i = begin; i < end; ++i)
    {
        const VisibleLightEntry& entry = lights.entries[uint32_t(i)];
        // A lightmapped node takes realtime lights only, since other bake modes are skipped here.
        // The geometric test comes last because it costs the most.
        if (entry.lightData == nullptr || (lightmapped && entry.bakeMode != kLightBakeRealtime) ||
            (layerMask & entry.cullingMask) == 0 || !touches(entry, node))
            continue;
        float importance =
            CalculateLightImportance(*entry.lightData, node, entry.luminance) + RenderModeBias(entry.renderMode);
        // NaN compares false with everything, which would break the strict ordering std::sort
        // relies on; the lowest float sends such a light to the end instead.
        if (std::isnan(importance))
            importance = -FLT_MAX;
        pairs.push_back(NodeLightPair{i, importance});
        ++added;
    }
    return added;
}

// --- Node light-list jobs ----------------------------------------------------

struct NodeLightListBlock
{
    // One job appends to this array, so no lock is needed; the combine step reads it after the
    // jobs.
    dynamic_array<NodeLightPair> pairs{kMemTempJobAlloc};
};

// Shared state of one scheduling call. It is allocated by ScheduleNodeLightListJobs and freed at
// the end of CombineNodeLightLists. The nodes, lights and output are borrowed, so they must
// outlive the jobs.
struct NodeLightListJobData
{
    const RenderNode* nodes = nullptr;
    int32_t nodeCount = 0;
    const VisibleLights* lights = nullptr;
    NodeLightLists* out = nullptr;
    bool mainLightIsMixed = false;
    // One byte per node, filled before the jobs are scheduled; zero leaves the node with an empty
    // list.
    dynamic_array<uint8_t> needsLights{kMemTempJobAlloc};
    BlockRange ranges[kMaxJobsPerRange] = {};
    int32_t blockCount = 0;
    NodeLightListBlock blocks[kMaxJobsPerRange];
};

// Builds the lists for one range of nodes. The stored offsets count from the start of this block's
// own pairs, because the sizes of earlier blocks are not known yet; CombineNodeLightLists rebases
// them. Ranges must not overlap, as the jobs write to the shared offset array without locks.
void NodeLightListJob(void* userData, unsigned blockIndex)
{
    NodeLightListJobData& data = *static_cast<NodeLightListJobData*>(userData);
    const BlockRange& range = data.ranges[blockIndex];
    dynamic_array<NodeLightPair>& pairs = data.blocks[blockIndex].pairs;
    uint32_t* offsets = data.out->offsets.data();
    for (int32_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        uint32_t start = uint32_t(pairs.size());
        const RenderNode& node = data.nodes[i];
        if (data.needsLights[uint32_t(i)] != 0)
        {
            const uint32_t layerMask = 1u << (uint32_t(node.layer) & 31u);
            const bool lightmapped = node.sceneRecord.lightmapIndex < kLightmapIndexReserved;
            if (BuildNodeLightList(pairs, *data.lights, node, layerMask, lightmapped))
                start |= kNodeLightListOffScreen;
        }
        // Written even for a node that needs no lights: its start then equals the next node's
        // start, which reads as an empty list.
        offsets[i] = start;
    }
}

// Joins the blocks in order and turns block-local offsets into offsets in the joined array. It
// must run after the jobs have finished.
void CombineNodeLightLists(void* userData)
{
    NodeLightListJobData* data = static_cast<NodeLightListJobData*>(userData);
    NodeLightLists& out = *data->out;
    size_t total = 0;
    for (int32_t b = 0; b < data->blockCount; ++b)
        total += data->blocks[b].pairs.size();
    out.pairs.reserve(uint32_t(total));
    for (int32_t b = 0; b < data->blockCount; ++b)
    {
        const uint32_t base = uint32_t(out.pairs.size());
        const dynamic_array<NodeLightPair>& pairs = data->blocks[b].pairs;
        out.pairs.resize_uninitialized(base + pairs.size());
        if (!pairs.empty())
            std::memcpy(out.pairs.data() + base, pairs.data(), sizeof(NodeLightPair) * pairs.size());
        const BlockRange& range = data->ranges[b];
        for (int32_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        {
            uint32_t& offset = out.offsets[uint32_t(i)];
            // The off-screen bit shares the word with the offset, so it is masked out before the
            // addition and put back after. With a base of 10, a flagged local offset of 3 becomes
            // a flagged 13.
            offset = ((offset & ~kNodeLightListOffScreen) + base) | (offset & kNodeLightListOffScreen);
        }
    }
    // Closing offset, which gives the last node's list its end.
    out.offsets[uint32_t(data->nodeCount)] = uint32_t(out.pairs.size());
    ORVEX_DELETE(data, kMemTempJobAlloc);
}

// The material's own queue wins unless it is negative; then the active subshader's queue is used.
// Without a usable shader the result is -1, which is not above the opaque limit, but
// NodeNeedsForwardLights still accepts such a material because ShaderHasPassType fails for it.
int32_t MaterialQueue(const RenderNodeMaterial& material)
{
    if (material.customRenderQueue >= 0)
        return material.customRenderQueue;
    const Shader* shader = material.shared != nullptr ? material.shared->shader : nullptr;
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return -1;
    return runtime->GetSubShaderQueue(runtime->activeSubShader);
}

// Looks through the subshaders in turn, not just the active one; a missing shader has no pass
// type.
bool ShaderHasPassType(const RenderNodeMaterial& material, int32_t passType)
{
    const Shader* shader = material.shared != nullptr ? material.shared->shader : nullptr;
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr)
        return false;
    for (int32_t s = 0; s < runtime->GetSubShaderCount(); ++s)
        if ((runtime->GetSubShader(s)->renderPathMask & (1u << uint32_t(passType))) != 0)
            return true;
    return false;
}

// Fills one flag per node. Paths 2 and 3 are the deferred ones and test nodes one by one; on other
// paths the whole queue needs lights.
void MarkNodesNeedingLights(int32_t renderingPath, NodeLightListJobData& data, const RenderNode* nodes, int32_t count,
                            bool mainLightIsMixed)
{
    data.needsLights.resize_uninitialized(uint32_t(count));
    const bool deferred = renderingPath == 2 || renderingPath == 3;
    if (!deferred)
    {
        std::memset(data.needsLights.data(), 1, size_t(count));
        return;
    }
    const int32_t passType = renderingPath == 2 ? kRenderPathLegacyDeferred : kRenderPathDeferred;
    const bool moreThan4 = GetGraphicsCaps().maxMRTs > 4;
    for (int32_t i = 0; i < count; ++i)
        data.needsLights[uint32_t(i)] = NodeNeedsForwardLights(nodes[i], passType, moreThan4, mainLightIsMixed) ? 1 : 0;
}

// --- Blocks --------------------------------------------------------------------

bool NamesSingleProbe(const RenderNode& node)
{
    // When this is set, the node's tetrahedronIndex is read as a probe index rather than as a
    // cell, so callers must test it before using the interpolation data.
    return node.sceneRecord.GetField(RendererSceneRecord::kFixedProbeShift, 1) != 0;
}

// A light's probe occlusion for the node: its fixed probe's, else the
// weighted occlusion at its cell.
float NodeProbeOcclusion(const PerObjectLightContext& context, const RenderNode& node, int32_t channel)
{
    if (NamesSingleProbe(node))
        return context.sampler.GetProbeLightOcclusion(node.probeInterpolation.tetrahedronIndex, channel);
    return context.sampler.GetInterpolatedLightOcclusion(node.probeInterpolation, channel);
}

// Fade of one light from baked probe occlusion. A null entry or one without an occlusion channel
// gives 1, no fading. A fixed probe's occlusion is returned as it is, while an interpolated one is
// raised by the shadow fade: 0.3 with a fade of 0.5 gives 0.8, and 0.7 with 0.5 is capped at 1.
float ProbeOcclusionFade(const VisibleLightEntry* entry, const RenderNode& node, const PerObjectLightContext& context,
                         float shadowFade)
{
    const int32_t channel = entry != nullptr ? entry->probeOcclusionLightIndex : -1;
    if (channel < 0)
        return 1.0f;
    const float occlusion = NodeProbeOcclusion(context, node, channel);
    if (NamesSingleProbe(node))
        return occlusion;
    return std::clamp(occlusion + shadowFade, 0.0f, 1.0f);
}

// Writes fades[i] for lights[i], so both arrays must hold at least count elements in the same
// order; the main light's fade goes to the header.
void SetProbeOcclusionFades(ForwardLightsBlock& header, const VisibleLightEntry* const* lights, float* fades,
                            int32_t count, const RenderNode& node, const PerObjectLightContext& context,
                            float shadowFade)
{
    header.mainLightFade =
        header.mainLight != nullptr ? ProbeOcclusionFade(header.mainLight, node, context, shadowFade) : 1.0f;
    for (int32_t i = 0; i < count; ++i)
        fades[i] = ProbeOcclusionFade(lights[i], node, context, shadowFade);
}

// The node's probe lighting: its fixed probe's SH, else the interpolation at
// its cell (the ambient probe without a mesh).
void AddNodeProbeLighting(const PerObjectLightContext& context, const RenderNode& node, SphericalHarmonicsL2& sh)
{
    SphericalHarmonicsL2 probe;
    if (NamesSingleProbe(node))
        context.sampler.GetProbeSH(uint32_t(node.probeInterpolation.tetrahedronIndex), probe);
    else
        context.sampler.GetInterpolatedSH(node.probeInterpolation, probe);
    sh += probe;
}

// Where a light lies between its two neighbours in the sorted list, from 0 to 1. Importances 0.9,
// 0.6, 0.4 give 0.2 / 0.501, about 0.4. The weight reaches 0 as the light sinks to the one below
// it, so two lights can swap places without a visible jump. Both neighbours must exist, which
// BlendsAround checks.
float BoundaryWeight(const NodeLightPair* candidates, int32_t index)
{
    const float above = candidates[index - 1].importance, at = candidates[index].importance,
                below = candidates[index + 1].importance;
    const float span = above - below;
    // The epsilon keeps the division defined when the three importances are equal; the weight is
    // then 0.
    const double h = double(at - below) / (double(span) + kTransitionEpsilon);
    return std::clamp(float(h), 0.0f, 1.0f);
}

// True when the candidate has a neighbour on both sides and their importances differ by less than
// the render-mode bias. An index of -1, meaning no transition light, fails the first test.
bool BlendsAround(const NodeLightPair* candidates, int32_t index, int32_t count)
{
    return index > 0 && index < count - 1 &&
           candidates[index - 1].importance - candidates[index + 1].importance < kImportantLightBias;
}

// The boundary weights. `lights` holds the additional lights then the vertex
// lights and grows by one when the transition light also becomes the first
// vertex light.
void ApplyLightTransitionWeights(int32_t transition, const NodeLightPair* candidates, const VisibleLights& visible,
                                 int32_t count, bool lightmapped, ForwardLightsBlock& header,
                                 dynamic_array<const VisibleLightEntry*>& lights, const AABB& bounds)
{
    // Taken before the list can grow below, since it serves as an index into the candidates, where
    // the transition light appears once.
    int32_t last = header.additionalLightCount + header.vertexLightCount - 1;
    header.lastAdditionalLightWeight = 1.0f;
    if (BlendsAround(candidates, transition, count))
    {
        const float h = BoundaryWeight(candidates, transition);
        header.lastAdditionalLightWeight = h;
        const VisibleLightEntry& entry = visible.entries[uint32_t(candidates[transition].lightIndex)];
        if (!lightmapped)
        {
            // The additional light keeps weight h, and a directional light hands the remaining 1 -
            // h to the ambient harmonics. Other types are repeated as a vertex light instead.
            if (entry.lightType == kLightDirectional)
                AddLightToSH(bounds, *entry.lightData, header.ambientSH, 1.0f - h);
            else
            {
                // Placed right after the additional lights, so that the transition light appears
                // as both the last additional and the first vertex light.
                lights.insert(lights.begin() + header.additionalLightCount, &entry);
                header.vertexLightCount += 1;
                // With four vertex lights already present, the insertion makes five; the last one
                // is dropped and the boundary moves up by one candidate.
                if (header.vertexLightCount > kMaxForwardVertexLights)
                {
                    header.vertexLightCount = kMaxForwardVertexLights;
                    lights.pop_back();
                    last -= 1;
                }
            }
        }
    }
    if (header.vertexLightCount > 0)
    {
        header.lastVertexLightWeight = 1.0f;
        if (BlendsAround(candidates, last, count))
            header.lastVertexLightWeight = BoundaryWeight(candidates, last);
    }
}

// Appends a block made of the header, then the light pointers, then the fades. It returns an
// offset rather than a pointer because a later append may move the buffer.
size_t AppendBlock(dynamic_array<uint8_t>& buffer, const ForwardLightsBlock& header,
                   const VisibleLightEntry* const* lights, const float* fades)
{
    const int32_t count = header.GetLightCount();
    const size_t offset = buffer.size();
    const size_t size = ForwardLightsBlock::GetSize(count);
    // One block per drawn object: the buffer doubles, so a frame of many
    // objects copies it a few times instead of once per block.
    if (buffer.capacity() < offset + size)
        buffer.reserve(uint32_t(std::max(offset + size, size_t(buffer.capacity()) * 2)));
    buffer.resize_uninitialized(uint32_t(offset + size));
    uint8_t* bytes = buffer.data() + offset;
    // Clears the padding too, so the block holds no leftover bytes.
    std::memset(bytes, 0, size);
    ForwardLightsBlock* block = reinterpret_cast<ForwardLightsBlock*>(bytes);
    std::memcpy(block->ambientSH.sh, header.ambientSH.sh, sizeof(header.ambientSH.sh));
    block->mainLight = header.mainLight;
    block->mainLightFade = header.mainLightFade;
    block->additionalLightCount = header.additionalLightCount;
    block->vertexLightCount = header.vertexLightCount;
    block->lastAdditionalLightWeight = header.lastAdditionalLightWeight;
    block->lastVertexLightWeight = header.lastVertexLightWeight;
    // A block without lights may come with null arrays.
    if (count > 0)
    {
        // Pointers come before floats so that both arrays stay aligned without a gap between them.
        std::memcpy(bytes + sizeof(ForwardLightsBlock), lights, sizeof(*lights) * size_t(count));
        std::memcpy(bytes + sizeof(ForwardLightsBlock) + sizeof(*lights) * size_t(count), fades,
                    sizeof(float) * size_t(count));
    }
    return offset;
}
} // namespace

// Returns the node's sorted pairs, or null with a count of 0 when the index is out of range or the
// list is empty. The index needs a following offset to close its list, so cleared offsets yield
// null for any index. The pointer is valid until the pairs array changes.
const NodeLightPair* NodeLightLists::GetList(int32_t index, int32_t& count, bool& offScreen) const
{
    count = 0;
    offScreen = false;
    if (index < 0 || uint32_t(index) + 1 >= offsets.size())
        return nullptr;
    const uint32_t start = offsets[uint32_t(index)] & ~kNodeLightListOffScreen;
    const uint32_t end = std::min(offsets[uint32_t(index) + 1] & ~kNodeLightListOffScreen, pairs.size());
    offScreen = (offsets[uint32_t(index)] & kNodeLightListOffScreen) != 0;
    if (start >= end)
        return nullptr;
    count = int32_t(end - start);
    return pairs.data() + start;
}

// Rounds up to the header's alignment so that a block appended after this one starts aligned. With
// an alignment of 8, 100 bytes become (100 + 7) / 8 * 8 = 104. A negative count is sized as zero
// lights.
size_t ForwardLightsBlock::GetSize(int32_t lightCount)
{
    const size_t count = size_t(std::max(lightCount, 0));
    const size_t bytes = sizeof(ForwardLightsBlock) + count * (sizeof(const VisibleLightEntry*) + sizeof(float));
    const size_t align = alignof(ForwardLightsBlock);
    return (bytes + align - 1) / align * align;
}

// --- Node lists ------------------------------------------------------------------

void ScheduleNodeLightListJobs(int32_t renderingPath, const RenderNodeQueue& queue, const VisibleLights& lights,
                               NodeLightLists& out)
{
    // Cleared before the early return, so that without nodes or lights the caller finds empty
    // lists and no job is started.
    out.pairs.clear();
    out.offsets.clear();
    const int32_t nodeCount = queue.GetNodeCount();
    const int32_t lightCount = int32_t(lights.entries.size());
    if (nodeCount == 0 || lightCount == 0)
        return;
    NodeLightListJobData* data = ORVEX_NEW(NodeLightListJobData, kMemTempJobAlloc);
    data->nodes = queue.GetNodes();
    data->nodeCount = nodeCount;
    data->lights = &lights;
    data->out = &out;
    // Entry 0 is the main light when hasMainLight is set; the early return above ensures that it
    // exists.
    data->mainLightIsMixed = lights.hasMainLight && lights.entries[0].bakeMode == kLightBakeMixed;
    MarkNodesNeedingLights(renderingPath, *data, data->nodes, nodeCount, data->mainLightIsMixed);
    // Widened to 64 bits because the product can overflow: 50000 nodes with 50000 lights make 2.5
    // billion pairs.
    const int64_t pairs = int64_t(nodeCount) * lightCount;
    const int64_t wanted = (pairs + kPairsPerJob - 1) / kPairsPerJob;
    const int32_t nodesPerJob = std::max<int32_t>(1, int32_t(nodeCount / std::max<int64_t>(wanted, 1)));
    data->blockCount = ConfigureBlockRanges(data->ranges, nodeCount, nodesPerJob);
    // A starting guess of up to five lights per node; longer lists make the array grow.
    for (int32_t b = 0; b < data->blockCount; ++b)
        data->blocks[b].pairs.reserve(uint32_t(data->ranges[b].rangeSize) * uint32_t(std::min(lightCount, 5)));
    // Sized before scheduling because the jobs write through a raw pointer into it. The extra slot
    // is filled by the combine step.
    out.offsets.resize_uninitialized(uint32_t(nodeCount) + 1);
    ScheduleJobForEach(out.fence, &NodeLightListJob, data, data->blockCount, &CombineNodeLightLists);
}

// Decides whether a node on a deferred path still needs a light list. One reason is enough, and
// the cheap node tests come before the walk over the materials. A node that passes them and has no
// materials needs none.
bool NodeNeedsForwardLights(const RenderNode& node, int32_t passType, bool moreThan4RenderTargets,
                            bool mainLightIsMixed)
{
    const uint16_t lightmap = node.sceneRecord.lightmapIndex;
    if (!moreThan4RenderTargets && lightmap != kNoLightmapIndex)
        return true;
    if (mainLightIsMixed && lightmap < kLightmapIndexReserved)
        return true;
    if (node.sceneRecord.GetLightProbeUsage() != kLightProbeUsageOff)
        return true;
    for (int32_t m = 0; m < node.materialCount; ++m)
    {
        const RenderNodeMaterial& material = node.materials[m];
        // A node is drawn in the deferred pass only if its materials are opaque and their shaders
        // have that pass, so a single exception makes it need lights.
        if (MaterialQueue(material) > kOpaqueQueueLimit || !ShaderHasPassType(material, passType))
            return true;
    }
    return false;
}

// Appends one node's lights to pairs and returns whether any came from the two off-screen groups.
// Entries already in the array belong to earlier nodes and stay untouched.
bool BuildNodeLightList(dynamic_array<NodeLightPair>& pairs, const VisibleLights& lights, const RenderNode& node,
                        uint32_t layerMask, bool lightmapped)
{
    const uint32_t first = uint32_t(pairs.size());
    const LightGroups groups(lights);
    const auto always = [](const VisibleLightEntry&, const RenderNode&) { return true; };
    AddLocalLights(pairs, lights, groups.begin[0], groups.begin[1], node, layerMask, lightmapped, always);
    AddLocalLights(pairs, lights, groups.begin[1], groups.begin[2], node, layerMask, lightmapped, &SpotTouchesNode);
    AddLocalLights(pairs, lights, groups.begin[2], groups.begin[3], node, layerMask, lightmapped, &PointTouchesNode);
    int32_t offScreen =
        AddLocalLights(pairs, lights, groups.begin[3], groups.begin[4], node, layerMask, lightmapped, &SpotTouchesNode);
    offScreen += AddLocalLights(pairs, lights, groups.begin[4], groups.begin[5], node, layerMask, lightmapped,
                                &PointTouchesNode);
    // Sorts from this node's first pair, most important first. The sort is not stable, so lights
    // of equal importance may come in either order.
    std::sort(pairs.begin() + first, pairs.end(),
              [](const NodeLightPair& a, const NodeLightPair& b) { return a.importance > b.importance; });
    return offScreen > 0;
}

// A directional light scores its luminance, times 16 if it casts shadows. Other lights fall off
// with squared distance to the node's centre: the full luminance at distance 0, 1 / 7.25 of it at
// half the range and 1 / 26 at the full range.
float CalculateLightImportance(const LightRenderData& light, const RenderNode& node, float luminance)
{
    if (light.m_Type == kLightDirectional)
        return light.m_Shadows.type != 0 ? luminance * 16.0f : luminance;
    const float range = light.GetEffectiveRange();
    const float rangeSquared = range * range;
    // Written as a negated comparison so that NaN is rejected along with zero, before the
    // division.
    if (!(rangeSquared > 0.0f))
        return 0.0f;
    const float distanceSquared = SquaredLength(node.sceneRecord.worldBounds.m_Center - light.GetWorldPosition());
    return luminance * (1.0f / (1.0f + 25.0f * distanceSquared / rangeSquared));
}

// Tests the node's local box against the spot's frustum. The node matrix is part of the clip
// matrix, so the extracted planes lie in the node's own space and the box needs no transform.
bool IsOutsideSpotFrustum(const VisibleLightEntry& entry, const AABB& localBounds, const Matrix4x4f& nodeMatrix)
{
    const LightRenderData& light = *entry.lightData;
    const float range = light.GetEffectiveRange();
    // Both planes have a floor, so a range of 0 still gives a valid projection with near 0.0001
    // and far 0.0002.
    const float nearPlane = std::max(range * 0.00001f, 0.0001f);
    const float farPlane = std::max(range, nearPlane + 0.0001f);
    Matrix4x4f projection;
    projection.SetPerspectiveCotan(light.m_CotanHalfSpotAngle, nearPlane, farPlane);
    Matrix4x4f flip;
    // The light shines along its positive Z axis while the projection looks down negative Z, so Z
    // is mirrored in between.
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f flipped, lightSpace, toClip;
    MultiplyMatrices4x4(&projection, &flip, &flipped);
    MultiplyMatrices4x4(&flipped, &light.m_WorldToLocal, &lightSpace);
    MultiplyMatrices4x4(&lightSpace, &nodeMatrix, &toClip);
    Plane planes[6];
    ExtractProjectionPlanes(toClip, planes);
    return !IntersectAABBFrustum(localBounds, planes);
}

// --- Blocks ------------------------------------------------------------------------

int32_t DropOffScreenCandidates(const NodeLightPair* candidates, NodeLightPair* out, int32_t count,
                                const VisibleLights& lights)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = candidates[i].lightIndex;
        // Keeps the order of the remaining candidates and also drops indices that name no entry.
        // The output needs room for count elements.
        if (index >= 0 && uint32_t(index) < lights.entries.size() && lights.entries[uint32_t(index)].offScreen == 0)
            out[kept++] = candidates[i];
    }
    return kept;
}

// The light's colour as one value for the whole object, used when it is folded into the harmonics.
// A directional light is not attenuated, and a light without range gives black.
ColorRGBAf LightColorAtObject(const LightRenderData& light, const AABB& bounds)
{
    if (light.m_Type == kLightDirectional)
        return light.m_FinalColor;
    const float range = light.GetEffectiveRange();
    const float rangeSquared = range * range;
    if (!(rangeSquared > 0.0f))
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    const float distanceSquared = SquaredLength(bounds.m_Center - light.GetWorldPosition());
    const float extentSquared = SquaredLength(bounds.m_Extent);
    // The squared extent acts as the least distance, so a light inside a large object does not
    // light it at full strength. Range 10 at distance 5 with a small object gives 1 / 7.25.
    float a = 1.0f / (std::max(distanceSquared, extentSquared) * 25.0f / rangeSquared + 1.0f);
    // An object larger than the light's reach is dimmed further. A squared range of 4 against a
    // squared extent of 16 scales the result by a quarter.
    if (rangeSquared < extentSquared)
        a *= rangeSquared / extentSquared;
    const ColorRGBAf& c = light.m_FinalColor;
    return ColorRGBAf(c.r * a, c.g * a, c.b * a, c.a * a);
}

// Adds the light as if it were directional, seen from the object's centre; weight scales its
// colour, so a transition light can be added in part.
void AddLightToSH(const AABB& bounds, const LightRenderData& light, SphericalHarmonicsL2& sh, float weight)
{
    Vector3f direction(0.0f, 0.0f, 0.0f);
    if (light.m_Type == kLightDirectional)
        direction = -light.m_LocalToWorld.GetAxisZ();
    else
    {
        const Vector3f toLight = light.GetWorldPosition() - bounds.m_Center;
        const float lengthSquared = SquaredLength(toLight);
        // A light almost at the centre has no usable direction; it stays zero, which avoids
        // dividing by a length near zero.
        if (lengthSquared > 0.00001f)
            direction = toLight * (1.0f / std::sqrt(lengthSquared));
    }
    const ColorRGBAf c = LightColorAtObject(light, bounds);
    sh.AddDirectionalLight(direction, ColorRGBAf(c.r * weight, c.g * weight, c.b * weight, c.a * weight));
}

// Builds one object's block and returns its offset in the buffer. Candidates must be sorted by
// descending importance, as the split into light kinds follows their order. Null candidates count
// as an empty list.
size_t BuildForwardLightsBlock(dynamic_array<uint8_t>& buffer, const NodeLightPair* candidates, int32_t count,
                               const VisibleLights& lights, const RenderNode& node, bool offScreen,
                               const PerObjectLightContext& context, float shadowFade)
{
    const uint32_t flags = context.flags;
    dynamic_array<NodeLightPair> onScreen(kMemTempJobAlloc);
    count = candidates != nullptr ? std::max(count, 0) : 0;
    // Off-screen lights are filtered out for the per-pixel path, while the vertex-lit path keeps
    // them. The flag spares the copy for lists that hold none.
    if ((flags & kForwardLightsVertexLit) == 0 && offScreen && count > 0)
    {
        onScreen.resize_uninitialized(uint32_t(count));
        count = DropOffScreenCandidates(candidates, onScreen.data(), count, lights);
        candidates = onScreen.data();
    }
    // Candidates naming no entry (or an entry without light data) are left out.
    dynamic_array<NodeLightPair> valid(kMemTempJobAlloc);
    valid.reserve(uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = candidates[i].lightIndex;
        if (index >= 0 && uint32_t(index) < lights.entries.size() &&
            lights.entries[uint32_t(index)].lightData != nullptr)
            valid.push_back(candidates[i]);
    }
    // From here on indices into candidates, the transition index included, refer to this filtered
    // list, and the code below uses entries and light data without further checks.
    candidates = valid.data();
    count = int32_t(valid.size());

    ForwardLightsBlock header;
    std::memset(static_cast<void*>(&header), 0, sizeof(header));
    header.mainLight = nullptr;
    header.mainLightFade = 1.0f;
    header.lastAdditionalLightWeight = 1.0f;
    header.lastVertexLightWeight = 1.0f;
    dynamic_array<const VisibleLightEntry*> chosen(kMemTempJobAlloc);
    dynamic_array<float> fades(kMemTempJobAlloc);
    const bool probeLit = (flags & kForwardLightsProbeLightmapped) != 0;

    // Vertex-lit objects take the first eight candidates as vertex lights, with no main light and
    // no ambient harmonics.
    if ((flags & kForwardLightsVertexLit) != 0)
    {
        const int32_t n = std::min(count, kMaxVertexLitLights);
        header.vertexLightCount = n;
        for (int32_t i = 0; i < n; ++i)
            chosen.push_back(&lights.entries[uint32_t(candidates[i].lightIndex)]);
        fades.resize_with_value(uint32_t(n), 1.0f);
        if (probeLit)
            SetProbeOcclusionFades(header, chosen.data(), fades.data(), n, node, context, shadowFade);
        return AppendBlock(buffer, header, chosen.data(), fades.data());
    }

    const AABB& bounds = node.sceneRecord.worldBounds;
    const uint32_t layerMask = 1u << (uint32_t(node.layer) & 31u);
    if (lights.hasMainLight && !lights.entries.empty())
    {
        const VisibleLightEntry& main = lights.entries[0];
        // The list's main light is used if it has no cookie and its culling mask includes the
        // node's layer; otherwise the candidate loop may pick another directional light.
        if ((layerMask & main.cullingMask) != 0 && main.hasCookie == 0 && main.lightData != nullptr)
            header.mainLight = &main;
    }
    // Probe-lit objects start from zero here, because their probe lighting is added further down
    // and would otherwise come on top of the ambient probe.
    if (!probeLit)
        header.ambientSH = context.ambientProbe;

    dynamic_array<const VisibleLightEntry*> vertex(kMemTempJobAlloc);
    int32_t transition = -1;
    const bool ignoreCandidates = (flags & kForwardLightsNoAdditionalLights) != 0;
    const bool noAddPass = (flags & kForwardLightsNoAddPass) != 0;
    const bool staticLightmap = (flags & kForwardLightsStaticLightmap) != 0;
    for (int32_t j = 0; j < count && !ignoreCandidates; ++j)
    {
        const int32_t index = candidates[j].lightIndex;
        const VisibleLightEntry& entry = lights.entries[uint32_t(index)];
        const int32_t mode = entry.renderMode;
        // Entry 0 is already the main light, so it must not be added a second time.
        if (header.mainLight != nullptr && lights.hasMainLight && index == 0)
            continue;
        // Order of choice: an empty main slot takes the first suitable directional light, then the
        // additional lights fill up. Important lights may exceed the pixel light count, and
        // without an add pass none become additional. What remains goes to vertex lights or
        // harmonics, or is dropped with a static lightmap.
        if (header.mainLight == nullptr && entry.lightType == kLightDirectional &&
            mode != kLightRenderModeNotImportant && entry.hasCookie == 0)
            header.mainLight = &entry;
        else if ((mode == kLightRenderModeImportant ||
                  (mode != kLightRenderModeNotImportant && header.additionalLightCount < context.pixelLightCount)) &&
                 !noAddPass)
        {
            chosen.push_back(&entry);
            header.additionalLightCount += 1;
            // The light that fills the last pixel slot is the one to blend. With a pixel count of
            // 2 and four ordinary point lights, the second is marked and the other two become
            // vertex lights.
            if (header.additionalLightCount == context.pixelLightCount && mode != kLightRenderModeImportant)
                transition = j;
        }
        else if (!staticLightmap)
        {
            // Directional lights, and others once four vertex lights are taken, go into the
            // harmonics at full weight.
            if (entry.lightType == kLightDirectional || int32_t(vertex.size()) >= kMaxForwardVertexLights)
                AddLightToSH(bounds, *entry.lightData, header.ambientSH, 1.0f);
            else
                vertex.push_back(&entry);
        }
    }
    header.vertexLightCount = int32_t(vertex.size());
    // Appended after the loop, since an important light could otherwise land behind a vertex light
    // and break the order of additional lights first.
    for (const VisibleLightEntry* entry : vertex)
        chosen.push_back(entry);
    if (!ignoreCandidates)
        ApplyLightTransitionWeights(transition, candidates, lights, count, staticLightmap, header, chosen, bounds);

    // Read after the transition step, which may have added a light; the fades must match the final
    // list.
    const int32_t total = header.GetLightCount();
    fades.resize_with_value(uint32_t(total), 1.0f);
    if (probeLit)
    {
        // Only nodes set to blend probes receive probe lighting, but the occlusion fades below
        // apply to other probe-lit nodes too.
        if (node.sceneRecord.GetLightProbeUsage() == kLightProbeUsageBlendProbes)
            AddNodeProbeLighting(context, node, header.ambientSH);
        SetProbeOcclusionFades(header, chosen.data(), fades.data(), total, node, context, shadowFade);
    }
    return AppendBlock(buffer, header, chosen.data(), fades.data());
}
