#pragma once

// What runs on a camera's finished occlusion results: the merge of its query
// jobs into the main visibility object, and the culling of bounding spheres
// (the light volumes) by the camera's depth record and, for the spheres the
// caller marks, by a flood through the data's clusters: such a sphere stays
// when it lies in a visible cluster or reaches one through open cluster
// portals that it touches.
//
// The merge appends without checking list room: the object entries hold
// every static object and the cluster entries every cluster, and the marks
// keep each value once. Failures of the sphere culling keep spheres: a
// sphere that cannot be examined (the flood's memory runs out, a candidate
// index is out of range) stays, as does one whose centre lies in no cell or
// whose start cluster is out of the cluster range.
//
// Threading: the merge runs in the camera's combine job after its query
// jobs; the sphere culling in parallel light-culling jobs, each on its own
// range, query block and temporary array, all only reading the main
// visibility object.

#include <cstdint>

struct CullingOutput;
struct OcclusionDataHeader;
struct OcclusionDepthRecord;
struct OcclusionIndexList;
struct OcclusionIndexRange;
struct OcclusionQuery;
struct OcclusionSphereCullingJob;
struct OcclusionVisibility;
struct PortalStateBits;
struct Vector4f;

void MergeOcclusionVisibility(CullingOutput& output, const OcclusionDataHeader* data,
                              OcclusionVisibility* const* visibilities, int32_t count);
// One job's depth record into another: a copy into an invalid target, else
// the farther farthest depth, the union rectangle and, where both hold
// depths, the larger depth inside the other's rectangle.
void MergeDepthRecords(OcclusionDepthRecord& target, const OcclusionDepthRecord& other);

void CullSpheresWithOcclusion(const OcclusionSphereCullingJob& job, OcclusionIndexRange& range);

// The cluster stage over a bound query: the candidates (every sphere index
// below `count` when null) that lie in a visible cluster or reach one, into
// `out` (which may share the candidates' entries). `examined` receives how
// many candidates were looked at (all of them unless the result is 2 before
// any or 3).
int32_t FilterSpheresByClusters(OcclusionQuery& query, OcclusionIndexList& out, const Vector4f* spheres,
                                int32_t count, const OcclusionIndexList& clusters,
                                const OcclusionIndexList* candidates, int32_t* examined = nullptr);

// The cluster flood's memory: the visited bits and the stack of (tile,
// cluster) entries.
struct SphereFloodState
{
    static constexpr int32_t kStackSize = 2048;
    const OcclusionDataHeader* data;
    const PortalStateBits* portalStates;
    uint32_t* visited;
    uint32_t clusterCount;
    int32_t* result;
    struct Entry
    {
        int32_t tile;
        int32_t cluster;
    };
    Entry stack[kStackSize];
};

bool SphereReachesVisibleCluster(SphereFloodState& state, const uint32_t* visible, uint32_t start,
                                 const float centre[3], float radius);
// Whether a cluster portal's opening comes within `radius` of `centre`.
bool SphereTouchesPortal(const uint8_t* portal, const OcclusionDataHeader* data, const float centre[3],
                         float radius);
// The squared distance from p to triangle (a, b, c); float maximum for a
// degenerate triangle.
float PointTriangleDistanceSquared(const float p[3], const float a[3], const float b[3], const float c[3]);
