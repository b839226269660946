/*
 * Joins the visibility that several jobs found for one camera into the first job's object, and
 * thins lists of spheres by such an object. The merge writes objects, clusters and depths in
 * place, so it must be finished before a cull reads the same object. A sphere first has its box
 * tested against the depth record. If it is flagged, a flood then starts at the cluster holding
 * its centre and runs through the open portals it touches, looking for a cluster the camera sees.
 * Spheres whose place in the cluster data cannot be found are kept.
 */
#include "Runtime/Occlusion/OcclusionSphereCulling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/DynamicBitset.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Occlusion/DepthRayCaster.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionDepthBuffer.h"
#include "Runtime/Occlusion/OcclusionMath.h"
#include "Runtime/Occlusion/OcclusionQueryScope.h"
#include "Runtime/Occlusion/OcclusionVisibility.h"
#include "Runtime/Occlusion/PortalTraversal.h"

using namespace occlusion;

namespace
{
// Stands for "no distance found": the search for the nearest triangle starts from it and a
// degenerate triangle answers it, so neither can come within an ordinary squared radius.
constexpr float kFloatMax = 3.4028235e38f;

float DistanceSquared(const float a[3], const float b[3])
{
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return OcclusionDot3(d, d);
}

// Appends every entry of `from` whose mark is clear; answers the new size.
int32_t AppendUnmarked(int32_t* entries, int32_t size, const OcclusionIndexList& from, dynamic_bitset& marks)
{
    // The mark is set as the entry is taken, so a repeat within one list is dropped too: with 1
    // and 4 marked, a list of 4, 7, 7 adds a single 7. Negative entries and those past the marks
    // are left out.
    const int32_t n = GetIndexListSize(from);
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t e = from.entries[i];
        if (e >= 0 && size_t(e) < marks.size() && marks.test_and_set(size_t(e)))
            entries[size++] = e;
    }
    return size;
}

void MarkFirst(dynamic_bitset& marks, const int32_t* entries, int32_t size)
{
    for (int32_t i = 0; i < size; ++i)
        if (entries[i] >= 0 && size_t(entries[i]) < marks.size())
            marks.set(size_t(entries[i]));
}

// Sphere i's box, its corners summed in double.
void SphereBox(const Vector4f& sphere, float min[3], float max[3])
{
    const float* c = &sphere.x;
    for (int32_t k = 0; k < 3; ++k)
    {
        min[k] = float(double(c[k]) - double(sphere.w));
        max[k] = float(double(c[k]) + double(sphere.w));
    }
}
} // namespace

// The first visibility is the target and the others are only read. Without it or its object list
// the output is emptied, whatever the other jobs found. With a single job there is nothing to
// join, and its clusters and depths stay as they are.
void MergeOcclusionVisibility(CullingOutput& output, const OcclusionDataHeader* data,
                              OcclusionVisibility* const* visibilities, int32_t count)
{
    CullingVisibleList& list = output.visible[kCullingStaticNodes];
    OcclusionVisibility* main = count > 0 ? visibilities[0] : nullptr;
    if (main == nullptr || main->objects == nullptr)
    {
        list.count = 0;
        return;
    }
    list.count = std::min(GetIndexListSize(*main->objects), list.capacity);
    if (count <= 1)
        return;

    // Objects: the main list's entries are the output's.
    {
        // The number of marks is also what bounds the writes, since AppendUnmarked checks no
        // capacity. Each index below the capacity can be added once, so the list cannot outgrow
        // its array as long as the main entries are themselves distinct and in range.
        dynamic_bitset marks(size_t(std::max(list.capacity, 0)), 0, kMemTempAlloc);
        if (marks.valid())
        {
            MarkFirst(marks, list.indices, list.count);
            int32_t size = list.count;
            for (int32_t k = 1; k < count; ++k)
                if (visibilities[k] != nullptr && visibilities[k]->objects != nullptr)
                    size = AppendUnmarked(list.indices, size, *visibilities[k]->objects, marks);
            list.count = size;
            // The output and the main object list share their entries, so both counts have to
            // change together.
            main->objects->count = size;
        }
        else
            // Without marks the jobs cannot be joined: the frustum decides.
            output.occlusionActive = false;
    }
    // Clusters.
    if (main->clusters != nullptr && main->clusters->entries != nullptr && data != nullptr)
    {
        // Sized by the cluster count and not by a list's capacity, because here the entries are
        // cluster numbers. The joined set lands in the main list, whose array must have room for
        // every distinct cluster.
        dynamic_bitset marks(HeaderWord(data, kHeaderClusterCount), 0, kMemTempAlloc);
        if (marks.valid())
        {
            int32_t size = GetIndexListSize(*main->clusters);
            MarkFirst(marks, main->clusters->entries, size);
            for (int32_t k = 1; k < count; ++k)
                if (visibilities[k] != nullptr && visibilities[k]->clusters != nullptr)
                    size = AppendUnmarked(main->clusters->entries, size, *visibilities[k]->clusters, marks);
            main->clusters->count = size;
        }
    }
    // Depth records.
    if (main->depthRecord != nullptr)
        for (int32_t k = 1; k < count; ++k)
            if (visibilities[k] != nullptr && visibilities[k]->depthRecord != nullptr)
                MergeDepthRecords(*main->depthRecord, *visibilities[k]->depthRecord);
}

// Joins two records so that a pixel keeps the farther of its two depths, which can hide no more
// than either record did alone. A record that is not valid adds nothing, and a target that is not
// valid becomes a copy of the other.
void MergeDepthRecords(OcclusionDepthRecord& t, const OcclusionDepthRecord& o)
{
    if (!o.valid)
        return;
    if (!t.valid)
    {
        t.valid = true;
        t.view.CopyFrom(o.view);
        t.farthest = o.farthest;
        t.depths = nullptr;
        if (o.depths != nullptr)
        {
            // The depths are copied into the target's own storage and the pointer is set to that,
            // so the target does not depend on how long the other record lives.
            std::memcpy(t.depthData, o.depths, sizeof(t.depthData));
            t.depths = t.depthData;
        }
        return;
    }
    t.farthest = std::max(t.farthest, o.farthest);
    const int32_t* a = t.view.jobRect;
    const int32_t* b = o.view.jobRect;
    // The arguments are read before the call changes the rectangle. The union is a bounding
    // rectangle, so it may take in pixels that neither job covered.
    t.view.SetJobRect(std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]), std::max(a[3], b[3]));
    if (t.depths == nullptr || o.depths == nullptr)
        return;
    // The other's rectangle in 4 x 4 blocks (job rectangles are multiples
    // of 16 pixels), two blocks at a time along a block row.
    const int32_t bx0 = std::clamp(b[0], 0, kOcclusionScreenSize) / 4;
    const int32_t by0 = std::clamp(b[1], 0, kOcclusionScreenSize) / 4;
    const int32_t bx1 = (std::clamp(b[2], 0, kOcclusionScreenSize) + 3) / 4;
    const int32_t by1 = (std::clamp(b[3], 0, kOcclusionScreenSize) + 3) / 4;
    for (int32_t by = by0; by < by1; ++by)
        for (int32_t bx = bx0; bx < bx1; bx += 2)
        {
            const int32_t blocks = std::min(2, bx1 - bx);
            // A block is 16 floats and a row of blocks 256, so block column 4 of row 2 starts at 2
            // * 256 + 4 * 16 = 576. When the rectangle has an odd number of columns, the last step
            // takes a single block.
            float* to = t.depths + by * 256 + bx * 16;
            const float* from = o.depths + by * 256 + bx * 16;
            for (int32_t i = 0; i < 16 * blocks; ++i)
                to[i] = std::max(to[i], from[i]);
        }
}

// Compacts the range in place and lowers its count; its start stays. Flagged survivors come first
// and the rest follow, so the order changes. Take entries 3, 9, 4, 7, 1 with 9 and 7 flagged: if
// the depths hide 4 and the clusters reject 9, the range becomes 7, 3, 1 with a count of 3. The
// early returns leave the range untouched, which keeps every sphere.
void CullSpheresWithOcclusion(const OcclusionSphereCullingJob& job, OcclusionIndexRange& range)
{
    const CullingSceneParams* params = job.params;
    if (params == nullptr || params->visibility == nullptr || !params->visibility->occlusionActive ||
        job.entries == nullptr || job.spheres == nullptr || range.count <= 0)
        return;
    OcclusionVisibility* camera = params->visibility->occlusionVisibility;
    if (camera == nullptr)
        return;
    const OcclusionDepthRecord* record = camera->depthRecord;
    // The exception mask of TestBoxAgainstDepthRecord, once for every sphere.
    ScopedFloatExceptionMask masked;
    const bool recordValid = record != nullptr && record->valid;

    // Holds the spheres that skip the cluster test. They need a place of their own because the
    // front of the range is being refilled with flagged ones.
    auto* unflagged = static_cast<int32_t*>(
        ORVEX_MALLOC_ALIGNED_NULL(kMemTempJobAlloc, size_t(range.count) * sizeof(int32_t), 4));
    if (unflagged == nullptr)
        return;
    // The flagged entries are written back over the array being read. This works because their
    // number never exceeds the index of the entry in hand.
    int32_t* entries = job.entries + range.first;
    int32_t flagged = 0, kept = 0;
    for (int32_t i = 0; i < range.count; ++i)
    {
        const int32_t idx = entries[i];
        // An index outside the spheres is no light this test can judge.
        if (idx < 0 || idx >= job.sphereCount)
        {
            unflagged[kept++] = idx;
            continue;
        }
        float min[3], max[3];
        SphereBox(job.spheres[idx], min, max);
        if (recordValid && !DepthRecordBoxVisible(*record, min, max))
            continue;
        if (job.flags != nullptr && job.flags[idx] != 0)
            entries[flagged++] = idx;
        else
            unflagged[kept++] = idx;
    }

    OcclusionIndexList candidates;
    candidates.entries = entries;
    // Filtering can only shorten the list, so the size of the input is capacity enough. The same
    // list is passed as input and output below, which holds because each append lands at or before
    // the entry just read.
    candidates.capacity = flagged;
    candidates.count = flagged;
    // Stands when the camera has no cluster list or the query block cannot be had: then all
    // flagged spheres stay.
    int32_t survivors = flagged;
    if (flagged > 0 && camera->clusters != nullptr)
        if (void* block = ORVEX_MALLOC_ALIGNED_NULL(kMemTempJobAlloc, kOcclusionQueryBlockSize, 16))
        {
            OcclusionQuery* query = CreateOcclusionQuery(block, params->occlusionData);
            query->SetPortalStateBits(params->sceneOcclusionHandle);
            query->SetStatisticsSink(params->occlusionStatistics);
            int32_t examined = 0;
            FilterSpheresByClusters(*query, candidates, job.spheres, job.sphereCount, *camera->clusters, &candidates,
                                    &examined);
            ORVEX_FREE(kMemTempJobAlloc, block);
            survivors = GetIndexListSize(candidates);
            // What the flood did not reach stays (more visibility).
            for (int32_t i = examined; i < flagged; ++i)
                entries[survivors++] = entries[i];
        }
    for (int32_t j = 0; j < kept; ++j)
        entries[survivors + j] = unflagged[j];
    range.count = survivors + kept;
    ORVEX_FREE(kMemTempJobAlloc, unflagged);
}

// Writes to the output the indices of the spheres that may reach one of the given clusters.
// Without candidates it goes through all spheres from 0 to count - 1. The examined count tells how
// many were judged before the loop ended, so a caller can deal with the remainder itself.
int32_t FilterSpheresByClusters(OcclusionQuery& query, OcclusionIndexList& out, const Vector4f* spheres,
                                int32_t count, const OcclusionIndexList& clusters,
                                const OcclusionIndexList* candidates, int32_t* examined)
{
    if (examined != nullptr)
        *examined = 0;
    OcclusionQueryScope scope(query, 0);
    if (query.data == nullptr)
        return kOcclusionResultNoData;
    const OcclusionDataHeader* data = query.data;
    // The candidates' size before the output (which may be the same list)
    // is emptied.
    const int32_t n = candidates != nullptr ? GetIndexListSize(*candidates) : count;
    out.count = 0;
    const uint32_t clusterCount = HeaderWord(data, kHeaderClusterCount);
    OcclusionBitSet* visible = AllocateOcclusionBitSet(scope.arena, clusterCount);
    void* memory = visible != nullptr ? OcclusionArenaAlloc(scope.arena, sizeof(SphereFloodState)) : nullptr;
    OcclusionBitSet* visited = memory != nullptr ? AllocateOcclusionBitSet(scope.arena, clusterCount) : nullptr;
    if (visited == nullptr)
    {
        if (visible != nullptr)
            OcclusionArenaRelease(scope.arena, visible);
        // The output is already empty and the examined count still 0, so CullSpheresWithOcclusion
        // puts all its candidates back.
        return kOcclusionResultOutOfMemory;
    }
    // Only the visible set is cleared here; the visited set is cleared at the start of each flood
    // that needs it.
    std::memset(visible->Words(), 0, WordsForBits(clusterCount) * 4);
    // A camera cluster out of the range is skipped.
    for (int32_t i = 0; i < GetIndexListSize(clusters); ++i)
        if (clusters.entries[i] >= 0 && uint32_t(clusters.entries[i]) < clusterCount)
            visible->Set(uint32_t(clusters.entries[i]));
    SphereFloodState* state = static_cast<SphereFloodState*>(memory);
    state->data = data;
    state->portalStates = query.portalStates;
    state->visited = visited->Words();
    state->clusterCount = clusterCount;
    state->result = &scope.result;

    int32_t i = 0;
    for (; i < n; ++i)
    {
        const int32_t index = candidates != nullptr ? candidates->entries[i] : i;
        if (index < 0 || index >= count)
        {
            // Ends the whole loop, not just this sphere. The examined count then equals the
            // position of the bad index, which counts as not judged along with those behind it.
            scope.result = kOcclusionResultInvalidArgument;
            break;
        }
        const Vector4f& sphere = spheres[index];
        const float centre[3] = {sphere.x, sphere.y, sphere.z};
        // Only a flood that starts from a valid cluster can clear this. A centre outside the
        // tiles, a tile without cells or a cell without a cluster leaves the sphere in.
        bool keep = true;
        int32_t node, cell;
        LocatePoint(data, centre, node, cell);
        const uint8_t* tile = node >= 0 && cell >= 0 ? OcclusionTile(data, OcclusionTileOfNode(data, node)) : nullptr;
        if (tile != nullptr && (LoadWord(tile + kTileCells) >> 16) != 0)
        {
            const uint8_t* cells = OcclusionTilePart(data, uint32_t(tile - BlockBytes(data)), kTileCellRecords);
            const uint32_t start = cells != nullptr ? LoadWord(cells + size_t(cell) * kCellRecordSize + kCellCluster * 4)
                                                    : 0xFFFFFFFFu;
            // No cluster, or one out of the range: kept.
            if (start < clusterCount)
                keep = SphereReachesVisibleCluster(*state, visible->Words(), start, centre, sphere.w);
        }
        if (keep)
            AppendToIndexList(out, index);
    }
    if (examined != nullptr)
        *examined = i;
    if (out.count > out.capacity)
        scope.result = kOcclusionResultOutOfMemory;
    OcclusionArenaRelease(scope.arena, visible);
    return scope.result;
}

// Depth-first search over clusters with a fixed stack. It answers true as soon as a visible
// cluster is met, and false once every cluster the sphere can reach has been looked at. Portals
// are measured against the original centre and radius, so the path walked so far does not shorten
// the reach.
bool SphereReachesVisibleCluster(SphereFloodState& state, const uint32_t* visible, uint32_t start,
                                 const float centre[3], float radius)
{
    if (start >= state.clusterCount)
        return true;
    if (TestBit(visible, start))
        return true;
    const OcclusionDataHeader* data = state.data;
    const uint8_t* records = HeaderPart(data, kHeaderClusterRecords);
    const uint8_t* portals = HeaderPart(data, kHeaderClusterPortals);
    if (records == nullptr)
        return false;
    std::memset(state.visited, 0, WordsForBits(state.clusterCount) * 4);
    SetBit(state.visited, start);
    int32_t top = 0;
    state.stack[top++] = {0, int32_t(start)};
    while (top > 0)
    {
        const SphereFloodState::Entry e = state.stack[--top];
        const uint8_t* record = records + size_t(e.cluster) * kClusterRecordSize;
        const uint32_t first = LoadWord(record), portalCount = LoadWord(record + 4);
        if (portals == nullptr)
            continue;
        for (uint32_t p = 0; p < portalCount; ++p)
        {
            const uint8_t* portal = portals + size_t(first + p) * kPortalRecordSize;
            const uint32_t w0 = LoadWord(portal);
            if ((w0 & kPortalOutside) != 0)
                continue;
            if ((w0 & kPortalGated) != 0 && !OcclusionGateOpen(data, state.portalStates, portal))
                continue;
            const uint32_t target = w0 & kPortalTargetMask;
            // A target out of the range cannot be followed: the sphere stays.
            if (target >= state.clusterCount)
                return true;
            if (TestBit(state.visited, target))
                continue;
            // A radius of zero or less skips the distance test, so the flood passes every open
            // portal. A target rejected here is not marked visited, since another portal may still
            // lead to it.
            if (radius > 0.0f && !SphereTouchesPortal(portal, data, centre, radius))
                continue;
            if (TestBit(visible, target))
                return true;
            if (top >= SphereFloodState::kStackSize)
            {
                *state.result = kOcclusionResultOutOfMemory;
                // The search is incomplete, so the sphere is kept. The error stays in the query's
                // result, while the spheres after this one are still tested.
                return true;
            }
            // Marked when pushed and not when popped, so a cluster takes at most one place on the
            // stack during a flood.
            SetBit(state.visited, target);
            state.stack[top++] = {e.tile, int32_t(target)};
        }
    }
    return false;
}

// Tells whether the sphere reaches the portal's opening. An ungated portal is an axis-aligned
// rectangle packed into 16-bit fractions of the data's bounds; a gated one is a polygon in any
// plane, with an inner and an outer radius that settle the clear cases early.
bool SphereTouchesPortal(const uint8_t* portal, const OcclusionDataHeader* data, const float c[3], float r)
{
    const uint32_t w0 = LoadWord(portal);
    const float r2 = r * r;
    if ((w0 & kPortalGated) == 0)
    {
        float bmin[3], bmax[3];
        for (int32_t k = 0; k < 3; ++k)
        {
            bmin[k] = HeaderFloat(data, kHeaderBoundsMin + 4 * uint32_t(k));
            bmax[k] = HeaderFloat(data, kHeaderBoundsMax + 4 * uint32_t(k));
        }
        const uint32_t axis = std::min<uint32_t>(w0 >> kPortalAxisShift, 2);
        float lo[3], hi[3];
        lo[axis] = hi[axis] = Dequantize(LoadWord(portal + 4) & 0xFFFF, bmin[axis], bmax[axis]);
        // The distance to the portal's plane alone already too far: the
        // rectangle's nearest point is no nearer.
        const float across = c[axis] - lo[axis];
        // With the plane at 10, the centre at 13 and a radius of 2, 9 is greater than 4 and the
        // rectangle's extents need not be unpacked.
        if (across * across > r2)
            return false;
        for (uint32_t i = 0; i < 2; ++i)
        {
            // The two remaining axes follow the plane's axis cyclically: for axis 1 they are 2 and
            // then 0. The clamp below sorts each pair of limits, so either half of the word may
            // hold the larger one.
            const uint32_t word = LoadWord(portal + 8 + 4 * i), k = (axis + 1 + i) % 3;
            lo[k] = Dequantize(word >> 16, bmin[k], bmax[k]);
            hi[k] = Dequantize(word & 0xFFFF, bmin[k], bmax[k]);
        }
        float q[3];
        for (int32_t k = 0; k < 3; ++k)
            q[k] = std::min(std::max(c[k], std::min(lo[k], hi[k])), std::max(lo[k], hi[k]));
        return DistanceSquared(q, c) <= r2;
    }
    const uint8_t* triples = HeaderPart(data, kHeaderGateGeometry);
    const uint32_t entry = LoadWord(portal + 12);
    const uint32_t first = entry >> kPortalListFirstShift, tripleCount = entry & kPortalListCountMask;
    // Without its geometry the opening cannot be judged: touched.
    if (triples == nullptr || tripleCount < 3)
        return true;
    const auto triple = [&](uint32_t t, float out[3]) {
        for (int32_t k = 0; k < 3; ++k)
            out[k] = LoadFloat(triples + size_t(first + t) * kGateTripleSize + 4 * size_t(k));
    };
    float centre[3], normal[3], radii[3];
    triple(0, centre);
    triple(1, normal);
    triple(2, radii);
    const float d = radii[0], inner = radii[1], outer = radii[2];
    // Signed distance of the centre from the opening's plane, given a unit normal. Taking it off
    // along the normal leaves v as the offset within the plane from the opening's centre.
    const float s = OcclusionDot3(normal, c) + d;
    float v[3];
    for (int32_t k = 0; k < 3; ++k)
        v[k] = c[k] - normal[k] * s - centre[k];
    const float length = std::sqrt(OcclusionDot3(v, v));
    float u[3];
    // A centre straight above the middle has no direction; the zero vector then makes both disc
    // points the middle itself, without a division by zero.
    for (int32_t k = 0; k < 3; ++k)
        u[k] = length != 0.0f ? v[k] / length : v[k];
    float p[3];
    const float reachOuter = std::min(length, outer);
    for (int32_t k = 0; k < 3; ++k)
        p[k] = centre[k] + u[k] * reachOuter;
    // Nearest point of the outer disc. For a sphere centre in the plane, 5 from the middle, with
    // an outer radius of 3 and a sphere radius of 1, the gap is 2 and the portal is missed.
    if (DistanceSquared(p, c) > r2)
        return false;
    const float reachInner = std::min(length, inner);
    for (int32_t k = 0; k < 3; ++k)
        p[k] = centre[k] + u[k] * reachInner;
    // Nearest point of the inner disc, where a hit settles it. At 3.5 from the middle, with radii
    // 2 and 3 and a sphere radius of 1, the outer gap of 0.5 passes but the inner one of 1.5 does
    // not, so the triangles decide.
    if (DistanceSquared(p, c) < r2)
        return true;
    const uint32_t corners = tripleCount - 3;
    float best = kFloatMax;
    float a[3], b[3], e[3];
    if (corners >= 3)
        triple(3, a);
    // A fan around the first corner: five corners give three triangles. It matches the opening
    // only for a convex polygon with its corners in order. With fewer than three corners the loop
    // does not run.
    for (uint32_t i = 1; i + 1 < corners; ++i)
    {
        triple(3 + i, b);
        triple(4 + i, e);
        best = std::min(best, PointTriangleDistanceSquared(c, a, b, e));
    }
    return best <= r2;
}

// Writes the triangle's points as A + s * e0 + t * e1, solves for the s and t nearest to p, and
// moves them to the nearest edge or corner when they fall outside.
float PointTriangleDistanceSquared(const float p[3], const float A[3], const float B[3], const float C[3])
{
    float e0[3], e1[3], diff[3];
    for (int32_t k = 0; k < 3; ++k)
    {
        e0[k] = B[k] - A[k];
        e1[k] = C[k] - A[k];
        diff[k] = A[k] - p[k];
    }
    const float a = OcclusionDot3(e0, e0), b = OcclusionDot3(e0, e1), c = OcclusionDot3(e1, e1);
    const float d = OcclusionDot3(e0, diff), e = OcclusionDot3(e1, diff);
    const float det = a * c - b * b;
    // This is the square of twice the area, so triangles under about 0.005 in area are passed
    // over, small ones as well as slivers.
    if (std::fabs(det) < 0.0001f)
        return kFloatMax;
    // Both are still multiplied by the determinant. Their signs and the comparison of their sum
    // with it pick the region, and the division is only made for a point inside.
    float s = b * e - c * d;
    float t = b * d - a * e;
    // Clamps a parameter of an edge to 0..1 from its numerator and
    // denominator.
    const auto edge = [](float numer, float denom) { return numer <= 0.0f ? 0.0f : numer >= denom ? 1.0f : numer / denom; };
    if (s + t <= det)
    {
        if (s < 0.0f)
        {
            if (t < 0.0f)
            {
                // Corner A's region: the nearer of its two edges.
                if (d < 0.0f)
                    t = 0.0f, s = edge(-d, a);
                else
                    s = 0.0f, t = edge(-e, c);
            }
            else
                s = 0.0f, t = edge(-e, c);
        }
        else if (t < 0.0f)
            t = 0.0f, s = edge(-d, a);
        else
            s /= det, t /= det;
    }
    else if (s < 0.0f)
    {
        // Corner C's region.
        const float tmp0 = b + d, tmp1 = c + e;
        // True when moving from C toward B brings the point nearer, so the nearest point lies on
        // edge BC; otherwise it lies on AC.
        if (tmp1 > tmp0)
            s = edge(tmp1 - tmp0, a - 2.0f * b + c), t = 1.0f - s;
        else
            s = 0.0f, t = edge(-e, c);
    }
    else if (t < 0.0f)
    {
        // Corner B's region.
        const float tmp0 = b + e, tmp1 = a + d;
        // The same choice at B: toward C along BC, or back along AB.
        if (tmp1 > tmp0)
            t = edge(tmp1 - tmp0, a - 2.0f * b + c), s = 1.0f - t;
        else
            t = 0.0f, s = edge(-d, a);
    }
    else
        s = edge(c + e - b - d, a - 2.0f * b + c), t = 1.0f - s;
    // For A (0,0,0), B (1,0,0), C (0,1,0) and p (1,1,1), s and t come out as 1 with a determinant
    // of 1. Their sum is too large, so edge BC gives 1 / 2 for both, the point (0.5, 0.5, 0) and a
    // squared distance of 1.5.
    float q[3];
    for (int32_t k = 0; k < 3; ++k)
        q[k] = A[k] + s * e0[k] + t * e1[k];
    return DistanceSquared(q, p);
}
