/*
 * Culls a camera's scene nodes on worker jobs and leaves the indices of the visible ones in one
 * list per node set. The occlusion step runs first: its query jobs each fill one visibility, and
 * its combine step merges them into the static list or clears occlusionActive. The node set jobs
 * read that flag when they run, so the occlusion fence has to be part of the dependency given to
 * ScheduleSceneCullingJobs. Both schedulers hand pointers to the parameters and the output to
 * their jobs, so these must stay alive and in place until the out fence is done.
 */
#include "Runtime/Lighting/SceneCulling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/RenderableBase.h"

namespace
{
constexpr int32_t kMinimumNodesPerBlock = 256;
constexpr int32_t kMaxOcclusionJobs = 6;
constexpr size_t kJobDataAlignment = 16;

// Shared by all blocks of one node set. A block writes only its own entry of kept and its own
// slice of the output list, so the blocks need no lock; CombineGroup runs after them and frees the
// allocation.
struct SceneCullingGroupJob
{
    const CullingSceneParams* params;
    OcclusionModuleInterface* occlusion;
    // The camera's depth record, read once the occlusion jobs are merged.
    const OcclusionDepthRecord* depthRecord;
    CullingNodeSet input;
    // A pointer, not a copy: the flag can still be cleared by CombineOcclusion after this job data
    // has been filled in.
    const bool* occlusionActive;
    int32_t group;
    CullingVisibleList* output;
    BlockRange ranges[kMaxJobsPerRange];
    int32_t kept[kMaxJobsPerRange];
    int32_t blockCount;
};

// Signed distance from the plane to the box corner farthest along its normal; negative means the
// whole box is behind. With normal (1, 0, 0), d = 0 and centre x = -3, an extent of 2 gives -1
// (outside) and an extent of 4 gives 1 (still reaching in front).
float BoxDistanceToPlane(const Plane& plane, const AABB& box)
{
    const Vector3f& n = plane.normal;
    const float radius =
        std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
    return Dot(n, box.m_Center) + plane.d + radius;
}

// The planes go through the box test four at a time (transposed once per
// block): whether a scattered box is outside is close to random, and a
// plane-by-plane early exit mispredicts about once a box.
int32_t FrustumCull(const CullingSceneParams& params, const AABB* bounds, int32_t* visible, int32_t count)
{
    const int32_t planeCount =
        params.cullingPlaneCount < kMaxCullingPlanes ? params.cullingPlaneCount : kMaxCullingPlanes;
    // Without planes there is nothing to be outside of, so the list stays as it is.
    if (planeCount <= 0)
        return count;
    // Rounded up to whole groups of four, so 6 planes would take (6 + 3) / 4 = 2 blocks.
    TransposedPlanes blocks[(kMaxCullingPlanes + 3) / 4];
    const int padded = TransposePlanes(params.cullingPlanes, planeCount, blocks);
    return KeepAABBsIntersectingPlanesSIMD(bounds, visible, count, blocks, padded);
}

// Compacts the index list in place: kept never passes i, so no entry is overwritten before it is
// read, and the order is preserved.
int32_t LayerDistanceCull(const CullingSceneParams& params, const SceneNode* nodes, const AABB* bounds,
                          int32_t* visible, int32_t count)
{
    if (params.layerCullMode != kLayerCullPlanar && params.layerCullMode != kLayerCullSpherical)
        return count;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
        if (PassesLayerCullDistance(params, nodes[visible[i]], bounds[visible[i]]))
            visible[kept++] = visible[i];
    return kept;
}

// Culls one block of a node set. Each test shortens the same index list, starting with the cheap
// per-node filter so that fewer boxes reach the later ones.
void CullBlock(void* userData, unsigned index)
{
    SceneCullingGroupJob& job = *static_cast<SceneCullingGroupJob*>(userData);
    const CullingSceneParams& params = *job.params;
    const BlockRange& range = job.ranges[index];
    const bool occlusion = *job.occlusionActive;
    if (job.group == kCullingStaticNodes && occlusion)
    {
        // The combine step fills the static set from the occlusion query.
        job.kept[index] = 0;
        return;
    }
    // The block writes from its own start index on and keeps at most rangeSize entries, so it
    // cannot run into the next block's slice. The list needs room for the whole set, even if few
    // nodes turn out visible.
    int32_t* out = job.output->indices + range.startIndex;
    const SceneNode* nodes = job.input.nodes;
    const AABB* bounds = job.input.bounds;
    int32_t kept = 0;
    for (int32_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        if (PassesCullingNodeFilter(params, nodes[i]))
            out[kept++] = i;
    if (occlusion && job.occlusion != nullptr)
    {
        // The module shortens the list in place, working on the block's own slice; the capacity is
        // the number of nodes that passed the filter, not the size of the block.
        OcclusionIndexList list;
        list.entries = out;
        list.capacity = list.count = kept;
        // The clamp keeps a returned count from reaching past the entries written above.
        kept = std::clamp(job.occlusion->CullBoxesWithDepthRecord(bounds, job.depthRecord, list), 0, kept);
    }
    else
        kept = FrustumCull(params, bounds, out, kept);
    kept = LayerDistanceCull(params, nodes, bounds, out, kept);
    if (params.extraFilter != nullptr)
        kept = params.extraFilter(nodes, bounds, out, kept, params.extraFilterUserData);
    job.kept[index] = kept;
}

// Runs once per node set, after its last block, and turns the blocks' results into one list with a
// final count. As the last user of the job data it also frees it.
void CombineGroup(void* userData)
{
    SceneCullingGroupJob* job = static_cast<SceneCullingGroupJob*>(userData);
    CullingVisibleList& list = *job->output;
    const CullingSceneParams& params = *job->params;
    if (job->group == kCullingStaticNodes && *job->occlusionActive)
    {
        // The merged occlusion result: the static objects seen, filtered
        // like every other node.
        const SceneNode* nodes = job->input.nodes;
        int32_t kept = 0;
        for (int32_t i = 0; i < list.count; ++i)
        {
            const int32_t index = list.indices[i];
            // The indices come from the occlusion result rather than from a loop over the set, so
            // they are range-checked before they select a node.
            if (index < 0 || index >= job->input.count)
                continue;
            const SceneNode& node = nodes[index];
            if (PassesCullingNodeFilter(params, node) && PassesLayerCullDistance(params, node, job->input.bounds[index]))
                list.indices[kept++] = index;
        }
        list.count = kept;
    }
    else
    {
        // Block 0 already sits at the front of the list, so only the later blocks have to move.
        int32_t total = job->kept[0];
        for (int32_t b = 1; b < job->blockCount; ++b)
        {
            // Closes the gap in front of this block. With blocks starting at 0 and 256 that kept
            // 100 and 50 indices, the second moves from 256 to 100 and the total becomes 150.
            // Source and destination can overlap, hence memmove; going through the blocks in order
            // keeps the indices ascending.
            if (job->kept[b] != 0 && total != job->ranges[b].startIndex)
                std::memmove(list.indices + total, list.indices + job->ranges[b].startIndex,
                             size_t(job->kept[b]) * sizeof(int32_t));
            total += job->kept[b];
        }
        list.count = total;
    }
    ORVEX_FREE(kMemTempJobAlloc, job);
}

struct OcclusionJobData
{
    const CullingSceneParams* params;
    OcclusionModuleInterface* occlusion;
    CullingOutput* output;
    int32_t jobCount;
    // Entry 0 is the output's own visibility and outlives the jobs; the entries after it are
    // temporary and destroyed by CombineOcclusion.
    OcclusionVisibility* visibilities[kMaxOcclusionJobs];
    bool failed[kMaxOcclusionJobs];
};

// Each query writes its own visibility and its own failed flag, so the queries share no written
// state. A true return is recorded as a failure.
void OcclusionQueryJob(void* userData, unsigned index)
{
    OcclusionJobData& data = *static_cast<OcclusionJobData*>(userData);
    data.failed[index] = data.occlusion->ComputeCameraVisibility(
        data.visibilities[index], *data.params, data.params->occlusionQueryFlags, int32_t(index), data.jobCount);
}

// One failed part is enough to drop the whole query, since a merge without it would lack that
// part's objects. This step only ever clears occlusionActive; if the flag was already false, the
// merge is skipped too.
void CombineOcclusion(void* userData)
{
    OcclusionJobData* data = static_cast<OcclusionJobData*>(userData);
    CullingOutput& output = *data->output;
    for (int32_t i = 0; i < data->jobCount; ++i)
        if (data->failed[i])
            output.occlusionActive = false;
    if (output.occlusionActive)
    {
        // The merge sets the static list's count; it never holds more than
        // the list's room.
        data->occlusion->MergeOcclusionVisibility(output, data->params->occlusionData, data->visibilities,
                                                  data->jobCount);
        CullingVisibleList& list = output.visible[kCullingStaticNodes];
        list.count = std::clamp(list.count, 0, list.capacity);
    }
    // Starts at 1 to leave the output's visibility alone, and comes after the merge, which still
    // reads the temporary ones.
    for (int32_t i = 1; i < data->jobCount; ++i)
        data->occlusion->DestroyOcclusionVisibility(data->visibilities[i], true, kMemTempJobAlloc);
    ORVEX_FREE(kMemTempJobAlloc, data);
}
} // namespace

bool IsBoxOutsidePlanes(const Plane* planes, int32_t planeCount, const AABB& bounds)
{
    // A box that just touches a plane (distance 0) is not outside, and with no planes the answer
    // is false.
    for (int32_t p = 0; p < planeCount; ++p)
        if (BoxDistanceToPlane(planes[p], bounds) < 0.0f)
            return true;
    return false;
}

bool PassesCullingNodeFilter(const CullingSceneParams& params, const SceneNode& node)
{
    // The mode is compared without a mask, so it has to be the topmost field of the flags: a set
    // bit above it would make the value differ from 3.
    return PassesShadowCasterNodeFilter(params, node) && (node.flags >> SceneNode::kShadowModeShift) != 3;
}

bool PassesShadowCasterNodeFilter(const CullingSceneParams& params, const SceneNode& node)
{
    // The unsigned cast also turns negative layers away, and the range test must come first
    // because shifting a 32-bit value by 32 or more is undefined.
    if (uint32_t(node.layer) >= 32u || (params.cullingMask & (1u << uint32_t(node.layer))) == 0)
        return false;
    if (node.renderable == nullptr || (node.flags & SceneNode::kRemovalPending) != 0)
        return false;
    const uint32_t group = node.flags & SceneNode::kLODGroupMask;
    // Group 0 means the node belongs to no LOD group, so it passes at every level of detail.
    if (group != 0)
    {
        if (node.lodArrayIndex >= params.lodDataCount || params.lodData == nullptr)
            return false;
        const LODSelection& selection = params.lodData[node.lodArrayIndex];
        if (selection.activeMasks == nullptr || group >= uint32_t(selection.groupCount) ||
            (selection.activeMasks[group] & node.lodMask) == 0)
            return false;
    }
    return true;
}

bool PassesLayerCullDistance(const CullingSceneParams& params, const SceneNode& node, const AABB& bounds)
{
    // The mask keeps the table index within 0 to 31 even if the node has not been through the
    // layer test.
    const uint32_t layer = uint32_t(node.layer) & 31u;
    const float distance = params.layerCullDistances[layer];
    if (params.layerCullMode == kLayerCullPlanar)
    {
        Plane plane;
        // In planar mode the layer's value is used directly as the plane's d along the far plane's
        // normal, so it must already include the camera's position; 0 has no special meaning here.
        plane.normal = params.cullingPlanes[kPlaneFar].normal;
        plane.d = distance;
        return BoxDistanceToPlane(plane, bounds) >= 0.0f;
    }
    if (params.layerCullMode == kLayerCullSpherical)
    {
        // In spherical mode 0 means no limit for the layer. Otherwise only the box centre counts,
        // not its extent: at distance 50, a centre offset by (30, 40, 0) gives 2500 <= 2500 and is
        // kept.
        if (distance == 0.0f)
            return true;
        const Vector3f d = bounds.m_Center - params.camera.cameraPosition;
        return SqrMagnitude(d) <= distance * distance;
    }
    return true;
}

int32_t SceneCullingBlockCount(int32_t nodeSet, int32_t count, bool occlusion)
{
    if (count <= 0)
        return 0;
    // While the occlusion result fills the static list, the block has nothing to test. If the
    // query fails, this single block frustum-culls the whole set instead.
    if (nodeSet == kCullingStaticNodes && occlusion)
        return 1;
    return ComputeJobCountForRange(count, kMinimumNodesPerBlock);
}

int32_t OcclusionCullingJobCount(const CullingSceneParams& params)
{
    return GetJobQueueThreadCount() < 3 || params.singleOcclusionJob != 0 || params.occlusionStatistics != nullptr
               ? 1
               : kMaxOcclusionJobs;
}

void ScheduleSceneCullingJobs(JobFence& outFence, const JobFence& dependency, const CullingSceneParams& params,
                              CullingOutput& output)
{
    OcclusionModuleInterface* occlusion = output.useOcclusion ? GetOcclusionModuleInterface() : nullptr;
    // Only the pointer is fetched here; the record's contents are read when the blocks run.
    const OcclusionDepthRecord* depthRecord =
        occlusion != nullptr ? occlusion->GetVisibilityDepthRecord(output.occlusionVisibility) : nullptr;
    // Counted first because the fence list is allocated for exactly this many entries; the loop
    // below skips the same empty sets. With no nodes at all, the fence and the lists are left
    // untouched.
    int32_t groups = 0;
    for (const CullingNodeSet& set : params.nodeSets)
        groups += set.count != 0 ? 1 : 0;
    if (groups == 0)
        return;
    JobFenceList* fences = AllocateJobFenceList(groups);
    for (int32_t group = 0; group < kCullingNodeSetCount; ++group)
    {
        const CullingNodeSet& set = params.nodeSets[group];
        if (set.count == 0)
            continue;
        auto* job = static_cast<SceneCullingGroupJob*>(
            ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(SceneCullingGroupJob), kJobDataAlignment));
        // The memory is raw and no constructor runs, so every field that the jobs read has to be
        // set here.
        job->params = &params;
        job->occlusion = occlusion;
        job->depthRecord = depthRecord;
        job->input = set;
        job->occlusionActive = &output.occlusionActive;
        job->group = group;
        job->output = &output.visible[group];
        const int32_t blocks = SceneCullingBlockCount(group, set.count, occlusion != nullptr);
        job->blockCount = SplitIntoBlockRanges(job->ranges, set.count, blocks);
        for (int32_t b = 0; b < job->blockCount; ++b)
            job->kept[b] = 0;
        ScheduleJobForEachIntoFenceList(fences, &CullBlock, job, job->blockCount, dependency, &CombineGroup);
    }
    CombineJobFenceList(outFence, fences);
}

void ScheduleOcclusionCullingJobs(JobFence& outFence, const CullingSceneParams& params, CullingOutput& output)
{
    OcclusionModuleInterface* occlusion = GetOcclusionModuleInterface();
    // Without a module or a wish for occlusion, nothing is scheduled and the fence stays as it
    // was.
    if (occlusion == nullptr || !output.useOcclusion)
        return;
    auto* data = static_cast<OcclusionJobData*>(
        ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(OcclusionJobData), kJobDataAlignment));
    data->params = &params;
    data->occlusion = occlusion;
    data->output = &output;
    data->jobCount = OcclusionCullingJobCount(params);
    data->visibilities[0] = output.occlusionVisibility;
    for (int32_t i = 0; i < kMaxOcclusionJobs; ++i)
    {
        // Extra visibilities are created only for jobs that will run; the unused slots become
        // null.
        if (i > 0)
            data->visibilities[i] = i < data->jobCount ? occlusion->CreateOcclusionVisibility(params.occlusionData,
                                                                                              nullptr, kMemTempJobAlloc)
                                                       : nullptr;
        data->failed[i] = false;
    }
    ScheduleJobForEach(outFence, &OcclusionQueryJob, data, data->jobCount, &CombineOcclusion);
}
