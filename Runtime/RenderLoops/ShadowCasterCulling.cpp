/*
 * Finds, for each shadowed light, the scene nodes that can cast a shadow into the camera's shadow
 * range. Two entry points, one for directional lights and one for spot and point lights, lead to
 * ScheduleLightCasterCulling, which derives the light's planes and starts jobs over blocks of
 * nodes. Blocks write indices into their own stretch of the light's lists, a combine step packs
 * each node set, and a last step unites the bounds and frees the shared job. With occlusion, a
 * receiver list and a preparation step run before the blocks. The lists and bounds may be read
 * only after the light's fence is done, and the cull results must stay in place until then.
 */
#include "Runtime/RenderLoops/ShadowCasterCulling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/SceneCulling.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Renderers/RenderableBase.h"

namespace
{
// ShadowCasterLightJob embeds the transposed planes used by the SIMD box test, so the job is
// allocated with this alignment.
constexpr size_t kJobAlignment = 16;
// Near plane of a spot light's caster frustum.
constexpr float kSpotCasterNear = 0.0001f;

// Clip-space normals of the frustum faces, in plane order.
const Vector3f kFaceNormals[kFrustumPlaneCount] = {Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f),
                                                   Vector3f(0.0f, -1.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                                                   Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.0f, 1.0f)};
// The side faces in the order their shared edges go round the frustum.
const int32_t kSideCycle[4] = {kPlaneLeft, kPlaneBottom, kPlaneRight, kPlaneTop};

// A vector too short to have a direction gives zero rather than a division by almost nothing, so
// later dot products stay finite.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// m * (p, 1) divided by w; the zero point when |w| <= 1e-7.
Vector3f ClipToWorldPoint(const Matrix4x4f& m, const Vector3f& p)
{
    // Elements 3, 7, 11 and 15 are the bottom row of a column-major matrix; MultiplyPoint3 leaves
    // this w out, so the division is made here.
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (std::fabs(w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return m.MultiplyPoint3(p) / w;
}

struct ShadowCasterLightJob;

// One node set of one light: its blocks with their kept counts and boxes.
struct ShadowCasterListJob
{
    // A block writes only its own entries in the count and box arrays, so blocks can run at the
    // same time without a lock.
    BlockRange ranges[kMaxJobsPerRange];
    MinMaxAABB blockBounds[kMaxJobsPerRange];
    int32_t blockCounts[kMaxJobsPerRange];
    int32_t blockCount;
    int32_t nodeSet;
    ShadowCasterLightJob* owner;
};

// The caster culling of one light (temporary job memory, freed by its last
// step).
struct ShadowCasterLightJob
{
    ShadowCasterListJob lists[kCullingNodeSetCount];
    // A node set without nodes gets no combine step; its box keeps its initial state and is left
    // out of the merge by the IsValid test.
    MinMaxAABB listBounds[kCullingNodeSetCount];
    // Four planes go into one block, rounded up: ten planes would need (10 + 3) / 4 = 3 blocks.
    TransposedPlanes planeBlocks[(kMaxCullingPlanes + 3) / 4];
    int32_t paddedPlaneCount;
    // Spot lights: the caster frustum and its planes.
    Matrix4x4f spotFrustum;
    Plane spotPlanes[kFrustumPlaneCount];
    // The centre is in x, y and z, the radius in w.
    Vector4f boundingSphere;
    Vector3f lightDirection;
    // Borrowed pointers: the last step frees the job alone, so the input, the light and its data
    // must outlive the light's fence.
    const ShadowCullingInput* input;
    ShadowedLight* light;
    const LightRenderData* lightData;
    OcclusionModuleInterface* occlusion;
    // The camera culling's occlusion flag, read when a block runs; null for
    // spot and point lights.
    const bool* occlusionActive;
    // The camera's main visibility object and its visible receivers' boxes.
    OcclusionVisibility* cameraVisibility;
    const dynamic_array<Vector3f>* receiverPoints;
    uint32_t layerMask;
    int32_t lightType;
    bool skipLightmapped;
    bool computeBounds;
};

// Writes absolute node indices in rising order; out needs room for count entries, as each box may
// pass.
int32_t CullByPlanes(const ShadowCasterLightJob& job, const AABB* bounds, int32_t first, int32_t count, int32_t* out)
{
    int32_t kept = 0;
    for (int32_t i = first; i < first + count; ++i)
        if (IntersectAABBPlanesSIMD(bounds[i], job.planeBlocks, job.paddedPlaneCount))
            out[kept++] = i;
    return kept;
}

// Packs the list in place. The write position never overtakes the read position, so no index is
// lost: with 7 rejected, (4, 7, 9) becomes (4, 9) and the result is 2.
int32_t FilterShadowCasterNodes(const CullingSceneParams& params, const CullingNodeSet& set, int32_t* visible,
                                int32_t count)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = visible[i];
        const SceneNode& node = set.nodes[index];
        if (PassesShadowCasterNodeFilter(params, node) && PassesLayerCullDistance(params, node, set.bounds[index]))
            visible[kept++] = index;
    }
    return kept;
}

void StoreBlockResult(ShadowCasterListJob& list, unsigned block, const AABB* bounds, const int32_t* visible,
                      int32_t kept)
{
    list.blockCounts[block] = kept;
    if (!list.owner->computeBounds)
        return;
    // A block without casters stores the box in its initial state; the combine step looks at the
    // count and leaves such a box out.
    MinMaxAABB united;
    for (int32_t i = 0; i < kept; ++i)
    {
        const AABB& box = bounds[visible[i]];
        united.Encapsulate(box.m_Center - box.m_Extent);
        united.Encapsulate(box.m_Center + box.m_Extent);
    }
    list.blockBounds[block] = united;
}

// Directional lights.
void CullShadowCasterBlock(void* userData, unsigned block)
{
    ShadowCasterListJob& list = *static_cast<ShadowCasterListJob*>(userData);
    const ShadowCasterLightJob& job = *list.owner;
    const CullingSceneParams& params = job.light->cullingParams;
    const CullingNodeSet& set = params.nodeSets[list.nodeSet];
    const BlockRange& range = list.ranges[block];
    // The block writes from its own start index in the light's list. The stretches do not overlap,
    // and gaps between them are closed by the combine step.
    int32_t* visible = job.light->casters[list.nodeSet].indices + range.startIndex;

    int32_t kept;
    // The flag is read here, not at scheduling, because the camera's scene culling settles it
    // first. If it is off, the planes alone cull the block, even when a query exists.
    if (job.light->occlusionQuery != nullptr && job.occlusionActive != nullptr && *job.occlusionActive)
    {
        OcclusionShadowCasterJob casters;
        casters.params = &params;
        casters.workspace = job.light->occlusionQuery;
        casters.nodeGroup = list.nodeSet;
        casters.entries = &job.light->casters[list.nodeSet];
        OcclusionIndexRange blockRange;
        blockRange.first = range.startIndex;
        blockRange.count = range.rangeSize;
        blockRange.rangeCount = list.blockCount;
        const int32_t answered = job.occlusion->CullShadowCasters(casters, blockRange, int32_t(block));
        // Only indices of this block are taken from the module.
        const int32_t count = std::clamp(answered, 0, range.rangeSize);
        // The module culls the baked static objects (the first nodes of the
        // static set); static nodes after them are culled by the planes.
        const int32_t end = range.startIndex + range.rangeSize;
        // For the other node sets this is the end of the block, so answers are taken up to there
        // and the plane loop below has nothing to do. With a static set of 100 nodes, 60 of them
        // baked, answers below 60 count and nodes 60 to 99 are tested against the planes.
        const int32_t baked = list.nodeSet == kCullingStaticNodes
                                  ? std::clamp(job.occlusion->GetStaticObjectCount(params.occlusionData), 0, end)
                                  : end;
        kept = 0;
        for (int32_t i = 0; i < count; ++i)
            if (visible[i] >= range.startIndex && visible[i] < baked)
                visible[kept++] = visible[i];
        // The test on kept holds the writes inside the block's stretch even if the module answered
        // with the same index more than once.
        for (int32_t i = std::max(baked, range.startIndex); i < end && kept < range.rangeSize; ++i)
            if (IntersectAABBPlanesSIMD(set.bounds[i], job.planeBlocks, job.paddedPlaneCount))
                visible[kept++] = i;
    }
    else
        kept = CullByPlanes(job, set.bounds, range.startIndex, range.rangeSize, visible);

    // Both ways of culling meet here, so nodes that passed the occlusion query still go through
    // the node, distance and caster tests.
    kept = FilterShadowCasterNodes(params, set, visible, kept);
    int32_t casters = 0;
    for (int32_t i = 0; i < kept; ++i)
        if (IsShadowCasterForLight(set.nodes[visible[i]], set.bounds[visible[i]], job.layerMask, job.skipLightmapped,
                                   *job.input))
            visible[casters++] = visible[i];
    // The callback works on the list in place. Its count is clamped, so it can shorten the list
    // but not make later steps read past the casters found.
    if (params.extraFilter != nullptr && casters > 0)
        casters = std::clamp(params.extraFilter(set.nodes, set.bounds, visible, casters, params.extraFilterUserData), 0,
                             casters);
    StoreBlockResult(list, block, set.bounds, visible, casters);
}

bool InsideSpotCone(const ShadowCasterLightJob& job, const SceneNode& node, const AABB& bounds)
{
    // The cheap world-box test comes first, so the matrix product below is made only for nodes
    // that may reach the cone.
    if (!IntersectAABBFrustum(bounds, job.spotPlanes))
        return false;
    // The world box of a rotated renderer reaches far beyond the renderer:
    // its local box, taken into the cone's space, decides.
    const RendererSceneRecord& record = node.renderable->GetRecord();
    Matrix4x4f localToClip;
    // Planes taken from a local-to-clip matrix lie in the renderer's own space, so the local box
    // can be tested as it is, without being turned and enlarged.
    MultiplyMatrices4x4(&job.spotFrustum, &record.worldMatrix, &localToClip);
    Plane localPlanes[kFrustumPlaneCount];
    ExtractProjectionPlanes(localToClip, localPlanes);
    return IntersectAABBFrustum(record.localBounds, localPlanes);
}

// Spot and point lights.
void CullLocalShadowCasterBlock(void* userData, unsigned block)
{
    ShadowCasterListJob& list = *static_cast<ShadowCasterListJob*>(userData);
    const ShadowCasterLightJob& job = *list.owner;
    const CullingSceneParams& params = job.light->cullingParams;
    const CullingNodeSet& set = params.nodeSets[list.nodeSet];
    const BlockRange& range = list.ranges[block];
    int32_t* visible = job.light->casters[list.nodeSet].indices + range.startIndex;

    int32_t kept = CullByPlanes(job, set.bounds, range.startIndex, range.rangeSize, visible);
    kept = FilterShadowCasterNodes(params, set, visible, kept);
    const Vector3f centre(job.boundingSphere.x, job.boundingSphere.y, job.boundingSphere.z);
    // Squared once, to compare with squared distances and need no square root per node.
    const float radiusSquared = job.boundingSphere.w * job.boundingSphere.w;
    int32_t casters = 0;
    for (int32_t i = 0; i < kept; ++i)
    {
        const SceneNode& node = set.nodes[visible[i]];
        const AABB& bounds = set.bounds[visible[i]];
        if (!IsShadowCasterForLight(node, bounds, job.layerMask, job.skipLightmapped, *job.input))
            continue;
        // The comparison is strict: with radius 5, a box whose nearest point is exactly 5 away
        // gives 25 < 25 and is not reached. Types other than point take the cone test, whose
        // planes are filled for spot lights only, so this function must get just those two types.
        const bool reached = job.lightType == kLightPoint ? CalculateSqrDistance(centre, bounds) < radiusSquared
                                                          : InsideSpotCone(job, node, bounds);
        if (reached)
            visible[casters++] = visible[i];
    }
    StoreBlockResult(list, block, set.bounds, visible, casters);
}

// The combine step of one node set: packs the blocks' indices and unites
// their boxes.
void FinishShadowCasterCulling(void* userData)
{
    ShadowCasterListJob& list = *static_cast<ShadowCasterListJob*>(userData);
    ShadowCasterLightJob& job = *list.owner;
    CullingVisibleList& out = job.light->casters[list.nodeSet];
    int32_t total = 0;
    MinMaxAABB united;
    for (int32_t b = 0; b < list.blockCount; ++b)
    {
        const int32_t kept = list.blockCounts[b];
        // Blocks are taken in rising order, so total never exceeds the next start and unread
        // indices are not overwritten. With starts 0 and 64 and 10 and 5 kept, the second block's
        // five indices move from 64 to 10. Source and target may overlap, for example 20 indices
        // moving from 64 to 60, hence memmove.
        if (kept != 0 && total != list.ranges[b].startIndex)
            std::memmove(out.indices + total, out.indices + list.ranges[b].startIndex, size_t(kept) * sizeof(int32_t));
        total += kept;
        if (job.computeBounds && kept != 0)
        {
            united.Encapsulate(list.blockBounds[b].m_Min);
            united.Encapsulate(list.blockBounds[b].m_Max);
        }
    }
    // Until this step the list has gaps between the blocks, so the count has no meaning for a
    // reader before it.
    out.count = total;
    job.listBounds[list.nodeSet] = united;
}

// After every node set of the light: the light's caster bounds. Each node
// set's combine step has its own box, so the combine steps, which may run
// at the same time, never write one box together.
void MergeShadowCasterBounds(void* userData)
{
    ShadowCasterLightJob* job = static_cast<ShadowCasterLightJob*>(userData);
    // When bounds were not asked for, the light's bounds are left as they were.
    if (job->computeBounds)
    {
        MinMaxAABB united;
        for (const MinMaxAABB& box : job->listBounds)
            if (box.IsValid())
            {
                united.Encapsulate(box.m_Min);
                united.Encapsulate(box.m_Max);
            }
        job->light->bounds = united;
    }
    // Each other step of the light has finished by now, so nothing else still uses the job or the
    // lists embedded in it.
    ORVEX_DELETE(job, kMemTempJobAlloc);
}

void CullShadowCastersWithOcclusion(void* userData)
{
    const ShadowCasterLightJob& job = *static_cast<ShadowCasterLightJob*>(userData);
    const dynamic_array<Vector3f>& points = *job.receiverPoints;
    // Runs after the receiver job, so the points are complete. They come in pairs, hence half
    // their number as the box count: 12 points are 6 boxes.
    job.occlusion->PrepareShadowCasterCulling(job.light->occlusionQuery, job.cameraVisibility, job.light->cullingParams,
                                              job.lightDirection, points.data(), int32_t(points.size() / 2));
}

struct ShadowReceiversJob
{
    CullResults* results;
};

// The visible renderers of the first four node sets, as indices and as
// (minimum, maximum) point pairs.
void PrepareShadowOcclusionReceivers(void* userData)
{
    ShadowReceiversJob* job = static_cast<ShadowReceiversJob*>(userData);
    CullResults& results = *job->results;
    const CullingSceneParams& params = results.sceneParams;
    // Both arrays live in the cull results, so entries from an earlier run have to go first.
    results.shadowReceiverIndices.clear();
    results.shadowReceiverPoints.clear();
    for (int32_t set = 0; set < kCullingTerrainNodes; ++set)
    {
        const CullingVisibleList& visible = results.output.visible[set];
        const CullingNodeSet& nodes = params.nodeSets[set];
        for (int32_t i = 0; i < visible.count; ++i)
        {
            const int32_t index = visible.indices[i];
            if (index < 0 || index >= nodes.count)
                continue;
            const AABB& box = nodes.bounds[index];
            // One index goes with two points: entry i owns points 2i and 2i + 1, so entry 3 has
            // its minimum at 6 and its maximum at 7. The three pushes must stay together.
            results.shadowReceiverIndices.push_back(index);
            results.shadowReceiverPoints.push_back(box.m_Center - box.m_Extent);
            results.shadowReceiverPoints.push_back(box.m_Center + box.m_Extent);
        }
    }
    // Allocated as plain memory by ScheduleShadowCasterCulling and owned by this job, which
    // therefore frees it as its last act.
    ORVEX_FREE(kMemTempJobAlloc, job);
}

// The planes, the copy and the jobs of one light. Directional lights
// (`local` false) may use the occlusion query; their blocks wait for
// `dependency` (or the light's occlusion preparation).
void ScheduleLightCasterCulling(CullResults& results, const CullingSceneParams& cameraParameters, ShadowedLight& light,
                                bool local, const JobFence& dependency)
{
    // Dereferenced without a test: both callers return early when there is no input.
    const ShadowCullingInput& input = *results.shadowCullingInput;
    // A light skipped here or by the returns below gets no job, and its fence is left as it was.
    if (light.lightIndex < 0 || light.lightIndex >= int32_t(results.visibleLights.entries.size()))
        return;
    const VisibleLightEntry& visible = results.visibleLights.entries[uint32_t(light.lightIndex)];
    if (visible.lightData == nullptr)
        return;
    const LightRenderData& data = *visible.lightData;

    // The light needs a copy of its own: the setup call replaces the camera's values with the
    // light's, and the jobs read the copy after this function has returned.
    light.cullingParams = cameraParameters;
    SetupShadowCasterCullingParameters(visible, input, light.cullingParams, light);
    int32_t lists = 0;
    // This count sizes the fence list, so it must use the same rule as the scheduling loop below,
    // which skips sets with a count of zero or less.
    for (const CullingNodeSet& set : light.cullingParams.nodeSets)
        lists += set.count > 0 ? 1 : 0;
    if (lists == 0)
        return;

    ShadowCasterLightJob* job = ORVEX_NEW_ALIGNED(ShadowCasterLightJob, kMemTempJobAlloc, kJobAlignment);
    job->paddedPlaneCount =
        TransposePlanes(light.cullingParams.cullingPlanes, light.cullingParams.cullingPlaneCount, job->planeBlocks);
    job->boundingSphere = visible.boundingSphere;
    job->lightDirection = data.m_LocalToWorld.GetAxisZ();
    job->input = &input;
    job->light = &light;
    job->lightData = &data;
    job->occlusion = nullptr;
    job->occlusionActive = nullptr;
    job->cameraVisibility = results.output.occlusionVisibility;
    // Points at the array and not at its data: the receiver job may fill it later, and growing can
    // move the storage.
    job->receiverPoints = &results.shadowReceiverPoints;
    // A layer must be in both masks: 0110 for the light and 0011 for the camera leave 0010, so
    // only layer 1 can cast.
    job->layerMask = data.m_CullingMask.m_Bits & light.cullingParams.cullingMask;
    job->lightType = data.m_Type;
    job->skipLightmapped = SkipsLightmappedCasters(data, light.cullingParams.distanceShadowMask);
    job->computeBounds = cameraParameters.computeShadowCasterBounds;
    if (data.m_Type == kLightSpot)
    {
        // Ranges from light data: never a far plane on or before the near one.
        const float range = std::max(data.GetEffectiveRange(), 2.0f * kSpotCasterNear);
        Matrix4x4f cone;
        cone.SetPerspectiveCotan(data.m_CotanHalfSpotAngle, kSpotCasterNear, range);
        // The light shines along its positive z axis, while the perspective matrix looks down
        // negative z; without the flip the frustum would lie behind the light.
        cone.Scale(Vector3f(1.0f, 1.0f, -1.0f));
        // The product takes world points to the light's clip space, so the planes extracted from
        // it are in world space, like the boxes they are tested with.
        MultiplyMatrices4x4(&cone, &data.m_WorldToLocal, &job->spotFrustum);
        ExtractProjectionPlanes(job->spotFrustum, job->spotPlanes);
    }

    JobFence blockDependency = dependency;
    OcclusionModuleInterface* occlusion = GetOcclusionModuleInterface();
    if (!local && results.output.useOcclusion && occlusion != nullptr)
    {
        job->occlusion = occlusion;
        job->occlusionActive = &results.output.occlusionActive;
        // If no workspace is made, the blocks find a null query and fall back to the planes, still
        // waiting for the given dependency.
        light.occlusionQuery = occlusion->CreateShadowCullingWorkspace();
        if (light.occlusionQuery != nullptr)
        {
            JobFence prepared;
            // The chain is scene culling, receiver list, this preparation, then the blocks.
            // Replacing the dependency loses no order, because the shadow culling fence itself
            // waits for the scene fence.
            ScheduleJobDepends(prepared, &CullShadowCastersWithOcclusion, job, results.shadowCullingFence);
            blockDependency = prepared;
        }
    }

    JobFenceList* fences = AllocateJobFenceList(lists);
    for (int32_t set = 0; set < kCullingNodeSetCount; ++set)
    {
        const int32_t count = light.cullingParams.nodeSets[set].count;
        if (count <= 0)
            continue;
        ShadowCasterListJob& list = job->lists[set];
        list.owner = job;
        list.nodeSet = set;
        list.blockCount = ConfigureBlockRanges(list.ranges, count, kMinimumShadowCastersPerBlock);
        // The occlusion query shares the baked static objects among the
        // blocks in its own way: the static set is one block there, so that
        // each object's answer lands in the block that has room for it.
        if (set == kCullingStaticNodes && job->occlusion != nullptr && light.occlusionQuery != nullptr)
        {
            list.blockCount = 1;
            list.ranges[0].startIndex = 0;
            list.ranges[0].rangeSize = count;
            list.ranges[0].rangesTotal = 1;
        }
        for (int32_t b = 0; b < list.blockCount; ++b)
            list.blockCounts[b] = 0;
        // Each node set has its own combine step, which runs after the last of that set's blocks;
        // sets do not wait for one another.
        ScheduleJobForEachIntoFenceList(fences, local ? &CullLocalShadowCasterBlock : &CullShadowCasterBlock, &list,
                                        list.blockCount, blockDependency, &FinishShadowCasterCulling);
    }
    JobFence listsDone;
    CombineJobFenceList(listsDone, fences);
    // The merge waits for each set's combine step, and its fence becomes the light's. Waiting on
    // that fence covers the whole chain.
    ScheduleJobDepends(light.fence, &MergeShadowCasterBounds, job, listsDone);
}
} // namespace

// Adds the plane that holds the frustum edge between two faces and runs along the light's
// direction, or through its position for spot and point lights. Returns false and adds nothing
// when the list is full or a directional light runs along the edge.
bool AddShadowSilhouettePlane(int32_t faceA, int32_t faceB, int32_t edgeFace, const Plane planes[6],
                              const Matrix4x4f& clipToWorld, bool orthographic, const Vector3f& eye, float nearScale,
                              float farScale, int32_t lightType, const Vector3f& lightVector,
                              ShadowCasterCullingPlanes& out)
{
    if (out.count >= kMaxCullingPlanes)
        return false;
    // The sum of two face normals is the middle of their shared edge in the clip cube, and
    // edgeFace gives the axis it runs along. Faces (-1, 0, 0) and (0, -1, 0) with the edge axis
    // (0, 0, 1) give the ends (-1, -1, -1) and (-1, -1, 1).
    const Vector3f shared = kFaceNormals[faceA] + kFaceNormals[faceB];
    const Vector3f clipEnds[2] = {shared - kFaceNormals[edgeFace], shared + kFaceNormals[edgeFace]};
    Vector3f ends[2];
    for (int32_t i = 0; i < 2; ++i)
    {
        ends[i] = ClipToWorldPoint(clipToWorld, clipEnds[i]);
        // In perspective the corners lie on lines through the eye, so scaling from the eye slides
        // them along the frustum's edges: a far corner 1000 away with the scale 0.1 ends up 100
        // away. Orthographic edges do not meet at the eye, so those corners stay.
        if (!orthographic)
            ends[i] = eye + (ends[i] - eye) * (clipEnds[i].z < 0.0f ? nearScale : farScale);
    }
    const Vector3f edge = ends[1] - ends[0];
    Vector3f normal;
    if (lightType == kLightDirectional)
    {
        // With a unit edge and a unit light direction, the length is the sine of the angle between
        // them. Near zero the two are parallel and span no plane.
        normal = Cross(NormalizeOrZero(edge), lightVector);
        if (Magnitude(normal) < 0.001f)
            return false;
        normal = NormalizeOrZero(normal);
    }
    else
        normal = NormalizeOrZero(Cross(edge, lightVector - ends[0]));
    // The cross product may point either way. The plane must keep the same side as the two faces
    // whose edge it holds, otherwise it would reject the frustum itself.
    if (Dot(normal, planes[faceA].normal + planes[faceB].normal) < 0.0f)
        normal = -normal;
    // The distance term puts the plane through the edge: the normal (0, 1, 0) and an end at height
    // 2 give d = -2, so points at that height evaluate to 0.
    out.planes[out.count++] = Plane(normal, -Dot(normal, ends[0]));
    return true;
}

// Builds a volume that covers the frustum and the space from it towards the light. Faces through
// which light leaves are kept, since nothing beyond them can shadow the inside. Faces through
// which it enters are dropped, and each usable edge between a kept and a dropped face gets a
// silhouette plane to close the side.
void CalculateShadowCasterCullingPlanes(bool orthographic, const Plane planes[6], const Matrix4x4f& clipToWorld,
                                        const Vector3f& eye, float nearScale, float farScale, int32_t lightType,
                                        const Vector3f& lightVector, ShadowCasterCullingPlanes& out, const bool* skip)
{
    static const bool kNoSkips[kFrustumPlaneCount] = {};
    if (skip == nullptr)
        skip = kNoSkips;
    out.count = 0;
    bool facing[kFrustumPlaneCount];
    bool usable[kFrustumPlaneCount];
    for (int32_t i = 0; i < kFrustumPlaneCount; ++i)
    {
        Plane plane = planes[i];
        usable[i] = true;
        // Face normals point into the frustum. For light going straight down, (0, -1, 0), the
        // bottom face with normal (0, 1, 0) gives -1 and is kept; the top face gives 1 and is
        // dropped.
        if (lightType == kLightDirectional)
            facing[i] = Dot(plane.normal, lightVector) < 0.0f;
        else
        {
            // The light's signed distance to the face, positive on the inner side. A light inside
            // the face keeps it, as a caster beyond the face cannot stand between the light and
            // the frustum.
            const float s = Dot(plane.normal, lightVector) + plane.d;
            facing[i] = false;
            if (s > -0.01f)
            {
                facing[i] = true;
                // Within 0.01 the light lies almost in the face's plane, so a plane through the
                // light and one of its edges would nearly repeat the face or be ill defined. The
                // face is kept but gives no silhouette edges.
                if (s < 0.01f)
                    usable[i] = false;
            }
            // Through the light: a caster between the light and the plane
            // shadows the frustum.
            if (s < 0.0f)
                plane.d -= s;
        }
        // Kept faces are stored before the silhouette planes, so they have the first claim on the
        // limited room.
        if (facing[i] && !skip[i] && out.count < kMaxCullingPlanes)
            out.planes[out.count++] = plane;
    }

    const auto silhouette = [&](int32_t a, int32_t b, int32_t edgeFace)
    {
        // An edge matters only where a kept face meets a dropped one; between two faces of the
        // same kind it does not lie on the outline seen from the light.
        if (facing[a] == facing[b] || !usable[a] || !usable[b])
            return;
        AddShadowSilhouettePlane(b, a, edgeFace, planes, clipToWorld, orthographic, eye, nearScale, farScale, lightType,
                                 lightVector, out);
    };
    // The four edges between neighbouring sides, running from near to far. The cycle makes each
    // pair adjacent, and the modulo joins the last side to the first.
    for (int32_t i = 0; i < 4; ++i)
    {
        const int32_t a = kSideCycle[i];
        if (!skip[a])
            silhouette(a, kSideCycle[(i + 1) % 4], kPlaneFar);
    }
    // The eight edges of the near and far faces. An edge between a cap and one side runs along the
    // axis of the next side in the cycle. With the loop above, each of the twelve frustum edges is
    // visited once.
    for (int32_t a = kPlaneNear; a <= kPlaneFar; ++a)
    {
        if (skip[a])
            continue;
        for (int32_t i = 0; i < 4; ++i)
            silhouette(a, kSideCycle[i], kSideCycle[(i + 1) % 4]);
    }
}

void SetupShadowCasterCullingParameters(const VisibleLightEntry& visibleLight, const ShadowCullingInput& input,
                                        CullingSceneParams& parametersCopy, ShadowedLight& shadowedLight)
{
    // Each list gets room for its whole node set, because the blocks write at their original
    // offsets before the results are packed.
    for (int32_t set = 0; set < kCullingNodeSetCount; ++set)
        AllocateVisibleList(shadowedLight.casters[set], std::max(parametersCopy.nodeSets[set].count, 0));
    const LightRenderData* light = visibleLight.lightData;
    const int32_t type = light != nullptr ? light->m_Type : visibleLight.lightType;
    Vector3f lightVector = visibleLight.position;
    if (light != nullptr)
        lightVector =
            type == kLightDirectional ? light->m_LocalToWorld.GetAxisZ() : light->m_LocalToWorld.GetPosition();

    ShadowCasterCullingPlanes planes;
    // Near corners stay where they are, while far ones are drawn in by the shadow distance ratio,
    // so silhouette planes fit the shadowed part of the view and not the whole of it.
    CalculateShadowCasterCullingPlanes(input.orthographic, input.shadowPlanes, input.shadowClipToWorld, input.position,
                                       1.0f, input.shadowDistanceRatio, type, lightVector, planes);

    // Overwrites the values copied from the camera, so the argument must be the light's own copy
    // and not the shared parameters.
    parametersCopy.cullingMatrix = input.cullingMatrix;
    parametersCopy.distanceOrigin = input.position;
    CullingCameraProperties camera;
    camera.orthographic = input.orthographic;
    camera.cameraPosition = input.position;
    camera.fieldOfView = input.fieldOfView;
    camera.orthographicSize = input.orthographicSize;
    camera.viewportHeight = int32_t(input.lodPixelHeight);
    SetupShadowCasterCullingParams(parametersCopy, camera, input.cullingMask, planes.planes, planes.count);
}

void ScheduleShadowCasterCulling(int32_t shadowedLightCount, const CullingSceneParams& cameraParameters,
                                 CullResults& cullResults)
{
    // Clamped to the lights that exist, so a larger request does not run past the array.
    const int32_t count = std::min(shadowedLightCount, int32_t(cullResults.shadowedLights.size()));
    if (count <= 0 || !cameraParameters.cullShadowCasters || cullResults.shadowCullingInput == nullptr)
        return;
    // One receiver list serves all the lights. It is scheduled before the loop because each
    // light's occlusion preparation takes the fence set here, and the condition has to agree with
    // the one in ScheduleLightCasterCulling.
    if (cullResults.output.useOcclusion && GetOcclusionModuleInterface() != nullptr)
    {
        auto* receivers = static_cast<ShadowReceiversJob*>(ORVEX_MALLOC(kMemTempJobAlloc, sizeof(ShadowReceiversJob)));
        receivers->results = &cullResults;
        ScheduleJobDepends(cullResults.shadowCullingFence, &PrepareShadowOcclusionReceivers, receivers,
                           cullResults.sceneFence);
    }
    // The blocks read the camera's occlusion flag, which the scene culling
    // settles.
    for (int32_t i = 0; i < count; ++i)
        ScheduleLightCasterCulling(cullResults, cameraParameters, cullResults.shadowedLights[uint32_t(i)], false,
                                   cullResults.sceneFence);
}

void CullShadowCastersForLights(int32_t first, int32_t end, CullResults& cullResults)
{
    const ShadowCullingInput* input = cullResults.shadowCullingInput;
    if (input == nullptr)
        return;
    // Parameters given with the shadow input take precedence over those of the scene culling.
    const CullingSceneParams& cameraParameters =
        input->cullingParameters != nullptr ? *input->cullingParameters : cullResults.sceneParams;
    if (!cameraParameters.cullShadowCasters)
        return;
    // The range is clamped at both ends; if it is empty or reversed, the loop does not run.
    first = std::max(first, 0);
    end = std::min(end, int32_t(cullResults.shadowedLights.size()));
    // Spot and point lights never use the occlusion query, so their blocks need not wait for the
    // scene culling.
    const JobFence none;
    for (int32_t i = first; i < end; ++i)
        ScheduleLightCasterCulling(cullResults, cameraParameters, cullResults.shadowedLights[uint32_t(i)], true, none);
}

bool IsShadowCasterForLight(const SceneNode& node, const AABB& bounds, uint32_t layerMask, bool skipLightmapped,
                            const ShadowCullingInput& input)
{
    // The shadow mode sits in the flag bits from this shift upwards; zero there means that the
    // node casts no shadow.
    if ((node.flags >> SceneNode::kShadowModeShift) == 0)
        return false;
    // Renderers with a lightmap are left out for lights that SkipsLightmappedCasters picked; a
    // node without a renderable goes on to the next tests.
    if (skipLightmapped && node.renderable != nullptr && node.renderable->GetRecord().lightmapIndex != kNoLightmapIndex)
        return false;
    // A negative layer turns into a huge unsigned number, so one comparison rejects it along with
    // layers of 32 and more, and the shift below stays defined.
    const uint32_t layer = uint32_t(node.layer);
    if (layer >= 32u || (layerMask & (1u << layer)) == 0)
        return false;
    const float distance = input.layerCullDistances[layer];
    // Zero means that the layer has no distance limit, not that it is culled at once.
    if (distance == 0.0f)
        return true;
    if (input.layerCullSpherical)
    {
        // The spherical limit measures to the centre of the box and ignores its size.
        const float dx = input.position.x - bounds.m_Center.x;
        const float dy = input.position.y - bounds.m_Center.y;
        const float dz = input.position.z - bounds.m_Center.z;
        return dx * dx + dy * dy + dz * dz <= distance * distance;
    }
    const Vector3f& n = input.shadowPlanes[kPlaneFar].normal;
    // Half the box's thickness along the normal, so that a box partly within the distance still
    // counts.
    const float reach =
        std::fabs(n.x) * bounds.m_Extent.x + std::fabs(n.y) * bounds.m_Extent.y + std::fabs(n.z) * bounds.m_Extent.z;
    // The normal points back towards the camera. With n = (0, 0, -1), a forward distance of 0, a
    // limit of 50 and a reach of 3, a centre at z = 52 gives 1 and stays, while one at 54 gives -1
    // and is dropped.
    return Dot(n, bounds.m_Center) + input.forwardDistance + distance + reach >= 0.0f;
}

// Answers for the light alone; IsShadowCasterForLight combines it with each renderer's lightmap
// index. A mask channel of -1 means none, and the channel counts only in distance shadow mask
// mode.
bool SkipsLightmappedCasters(const LightRenderData& light, bool distanceShadowMask)
{
    return light.GetBakeMode() != 0 || (distanceShadowMask && light.m_BakingOutput.occlusionMaskChannel != -1);
}

bool AreShadowsEnabled(bool checkDistance)
{
    if (!GetGraphicsCaps().hasShadows)
        return false;
    const QualitySettings* quality = GetQualitySettings();
    if (quality == nullptr)
        return false;
    const QualitySetting& level = quality->GetCurrent();
    // Without checkDistance, a level with shadows but a shadow distance of zero still counts as
    // enabled.
    return level.shadows != 0 && (!checkDistance || level.shadowDistance > 0.0f);
}
