// Builds one navmesh tile of a fixed scene (a plane with box obstacles of
// both areas) through the run-time builder's Recast pipeline, writes the
// same polygon and detail meshes twice, as our blob (the tile writer) and
// through Detour's own writer, loads each into its own library and compares
// seeded start/end pairs: the nearest polygons and points, whether the end
// is reachable, and over each side's corridor the corner count and every
// corner position (within 1e-3).
// Usage: navmesh-compare [pairs] [seed]; exit 0 when every pair agrees.

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/AI/Builder/RuntimeNavMeshBuilder.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/AI/NavMesh/NavMeshQuery.h"
#include "tools/navmesh-compare/NavMeshCompareScene.h"

using namespace orvex;

namespace
{
constexpr int kMaxPath = 256;
constexpr int kMaxCorners = 64;

// One side's answer for a pair: the nearest polygons (as indices into the
// tile, -1 for none), their points, whether its own search reached the end
// polygon, and its corridor as polygon indices.
struct Search
{
    int from = -1, to = -1;
    float pa[3] = {}, pb[3] = {};
    bool found = false;
    std::vector<int> corridor;
};

struct Corners
{
    int count = 0;
    float points[kMaxCorners * 3] = {};
};

const Vector3f kExtents(0.5f, 2.0f, 0.5f);

Search OurSearch(NavMeshQuery& query, NavMeshPolyRef base, const float* a, const float* b)
{
    Search search;
    NavQueryFilter filter;
    NavMeshPolyRef from = 0, to = 0;
    Vector3f pa, pb;
    query.FindNearestPolygon(Vector3f(a[0], a[1], a[2]), kExtents, filter, &from, &pa);
    query.FindNearestPolygon(Vector3f(b[0], b[1], b[2]), kExtents, filter, &to, &pb);
    if (from == 0 || to == 0)
        return search;
    search.from = int(from - base);
    search.to = int(to - base);
    std::memcpy(search.pa, &pa.x, 12);
    std::memcpy(search.pb, &pb.x, 12);
    if (NavMeshStatusFailed(query.InitPathSearch(from, to, pa, pb, &filter)))
        return search;
    query.UpdatePathSearch(100000, nullptr);
    int length = 0;
    query.FinalizePathSearch(&length);
    NavMeshPolyRef path[kMaxPath];
    int count = 0;
    query.GetPathSearchResult(path, &count, kMaxPath);
    search.found = count > 0 && path[count - 1] == to;
    for (int i = 0; i < count; ++i)
        search.corridor.push_back(int(path[i] - base));
    return search;
}

Search PeerSearch(const dtNavMesh& navMesh, const dtNavMeshQuery& query, const float* a, const float* b)
{
    Search search;
    dtQueryFilter filter;
    dtPolyRef from = 0, to = 0;
    float pa[3], pb[3];
    query.findNearestPoly(a, &kExtents.x, &filter, &from, pa);
    query.findNearestPoly(b, &kExtents.x, &filter, &to, pb);
    if (from == 0 || to == 0)
        return search;
    std::memcpy(search.pa, pa, sizeof(pa));
    std::memcpy(search.pb, pb, sizeof(pb));
    search.from = int(navMesh.decodePolyIdPoly(from));
    search.to = int(navMesh.decodePolyIdPoly(to));
    dtPolyRef path[kMaxPath];
    int count = 0;
    query.findPath(from, to, search.pa, search.pb, &filter, path, &count, kMaxPath);
    search.found = count > 0 && path[count - 1] == to;
    for (int i = 0; i < count; ++i)
        search.corridor.push_back(int(navMesh.decodePolyIdPoly(path[i])));
    return search;
}

Corners OurCorners(const NavMeshQuery& query, NavMeshPolyRef base, const Search& s, const std::vector<int>& corridor)
{
    Corners corners;
    std::vector<NavMeshPolyRef> path;
    for (int index : corridor)
        path.push_back(base + NavMeshPolyRef(index));
    Vector3f points[kMaxCorners];
    uint8_t flags[kMaxCorners];
    NavMeshPolyRef refs[kMaxCorners];
    query.FindPathCorners(Vector3f(s.pa[0], s.pa[1], s.pa[2]), Vector3f(s.pb[0], s.pb[1], s.pb[2]), path.data(),
                          int(path.size()), points, flags, refs, &corners.count, kMaxCorners);
    for (int i = 0; i < corners.count; ++i)
        std::memcpy(&corners.points[3 * i], &points[i].x, 12);
    return corners;
}

Corners PeerCorners(const dtNavMesh& navMesh, const dtNavMeshQuery& query, const Search& s,
                    const std::vector<int>& corridor)
{
    Corners corners;
    std::vector<dtPolyRef> path;
    const dtPolyRef base = navMesh.getPolyRefBase(navMesh.getTile(0));
    for (int index : corridor)
        path.push_back(base | dtPolyRef(index));
    unsigned char flags[kMaxCorners];
    dtPolyRef refs[kMaxCorners];
    query.findStraightPath(s.pa, s.pb, path.data(), int(path.size()), corners.points, flags, refs, &corners.count,
                           kMaxCorners);
    return corners;
}

Search ClampedEnd(const dtNavMesh& navMesh, const dtNavMeshQuery& query, const Search& s)
{
    Search clamped = s;
    if (!s.corridor.empty())
    {
        const dtPolyRef last = navMesh.getPolyRefBase(navMesh.getTile(0)) | dtPolyRef(s.corridor.back());
        query.closestPointOnPolyBoundary(last, s.pb, clamped.pb);
    }
    return clamped;
}

bool Near(const float* a, const float* b, int count)
{
    for (int i = 0; i < count; ++i)
        if (!(std::fabs(a[i] - b[i]) <= 1e-3f))
            return false;
    return true;
}

// Drops the inner corners that lie on the line between their neighbours
// (within 1e-3): Detour turns at a collinear portal end, ours only on a
// strict turn. Answers how many went.
int DropCollinear(Corners& c)
{
    int dropped = 0;
    for (int i = 1; i + 1 < c.count;)
    {
        const float* p = &c.points[3 * (i - 1)];
        const float* q = &c.points[3 * i];
        const float* r = &c.points[3 * (i + 1)];
        const float ux = r[0] - p[0], uz = r[2] - p[2];
        const float length = std::hypot(ux, uz);
        const float offset = length > 0.0f ? std::fabs(ux * (q[2] - p[2]) - uz * (q[0] - p[0])) / length : 0.0f;
        const float along = length > 0.0f ? (ux * (q[0] - p[0]) + uz * (q[2] - p[2])) / (length * length) : 0.0f;
        if (offset <= 1e-3f && along >= 0.0f && along <= 1.0f && std::fabs(q[1] - p[1]) <= 1e-3f &&
            std::fabs(q[1] - r[1]) <= 1e-3f)
        {
            std::memmove(&c.points[3 * i], &c.points[3 * (i + 1)], size_t(c.count - i - 1) * 12);
            --c.count;
            ++dropped;
            continue;
        }
        ++i;
    }
    return dropped;
}

// Ours keeps a last turning corner that only nearly equals the end point
// (it drops exact equals), Detour merges it; and collinear corners are
// dropped from both. Such differences are counted in `ruled`.
bool SameCorners(Corners a, Corners b, int& ruled)
{
    if (a.count == b.count + 1 && a.count >= 2 && Near(&a.points[3 * (a.count - 2)], &a.points[3 * (a.count - 1)], 3))
    {
        std::memmove(&a.points[3 * (a.count - 2)], &a.points[3 * (a.count - 1)], 12);
        --a.count;
        ++ruled;
    }
    if (a.count != b.count)
        ruled += DropCollinear(a) + DropCollinear(b) > 0 ? 1 : 0;
    return a.count == b.count && Near(a.points, b.points, 3 * a.count);
}

float Length(const Corners& c)
{
    float length = 0.0f;
    for (int i = 1; i < c.count; ++i)
        length += std::hypot(c.points[3 * i] - c.points[3 * i - 3], c.points[3 * i + 2] - c.points[3 * i - 1]);
    return length;
}
} // namespace

int main(int argc, char** argv)
{
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 1000;
    const unsigned seed = argc > 2 ? unsigned(std::atoi(argv[2])) : 171u;

    dynamic_array<uint8_t> blob(kMemTempAlloc);
    navmeshcompare::PeerTile peer;
    NavMeshBuildSettings settings;
    if (!navmeshcompare::BuildSceneTile(settings, blob, &navmeshcompare::WritePeerTile, &peer) || blob.size() <= 72 ||
        peer.data == nullptr)
    {
        std::printf("navmesh-compare: the scene built no tile\n");
        return 2;
    }

    NavMesh ours;
    ours.GetOrCreateSurface(1)->settings = settings;
    NavMeshPolyRef base = 0;
    if (!NavMeshStatusSucceeded(ours.AddTile(blob.data(), int32_t(blob.size()), 0, 1, &base)))
    {
        std::printf("navmesh-compare: our tile set refused the blob\n");
        return 2;
    }
    NavMeshQuery ourQuery(&ours, 4096);
    dtNavMesh* theirs = dtAllocNavMesh();
    dtNavMeshQuery* theirQuery = dtAllocNavMeshQuery();
    if (theirs == nullptr || dtStatusFailed(theirs->init(peer.data, peer.size, DT_TILE_FREE_DATA)) ||
        theirQuery == nullptr || dtStatusFailed(theirQuery->init(theirs, 4096)))
    {
        std::printf("navmesh-compare: Detour refused its blob\n");
        return 2;
    }

    // Per pair: both find the same nearest polygons and points and agree on
    // whether the end is reachable; over either side's corridor both give
    // the same corners. The two searches may choose different corridors
    // (their costs differ), which is counted, not compared.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(navmeshcompare::kSceneMin, navmeshcompare::kSceneMax);
    int found = 0, mismatched = 0, corners = 0, otherCorridor = 0, shorter = 0, ruled = 0;
    for (int i = 0; i < pairs; ++i)
    {
        const float a[3] = {coordinate(random), navmeshcompare::kPlaneTop, coordinate(random)};
        const float b[3] = {coordinate(random), navmeshcompare::kPlaneTop, coordinate(random)};
        const Search mine = OurSearch(ourQuery, base, a, b);
        const Search other = PeerSearch(*theirs, *theirQuery, a, b);
        const char* fault = nullptr;
        if (mine.from != other.from || mine.to != other.to || !Near(mine.pa, other.pa, 3) ||
            !Near(mine.pb, other.pb, 3))
            fault = "nearest polygons";
        else if (mine.found != other.found)
            fault = "reachability";
        else if (mine.from >= 0)
        {
            // A corridor that stops short ends where Detour clamps the end
            // point onto its last polygon; ours keeps the end point as
            // given, so both are handed the clamped one.
            const Search mineClamped = ClampedEnd(*theirs, *theirQuery, mine);
            const Search otherClamped = ClampedEnd(*theirs, *theirQuery, other);
            const Corners ours = OurCorners(ourQuery, base, mineClamped, mine.corridor);
            const Corners theirsOnOurs = PeerCorners(*theirs, *theirQuery, mineClamped, mine.corridor);
            const Corners oursOnTheirs = OurCorners(ourQuery, base, otherClamped, other.corridor);
            const Corners theirsOwn = PeerCorners(*theirs, *theirQuery, otherClamped, other.corridor);
            if (!SameCorners(ours, theirsOnOurs, ruled) || !SameCorners(oursOnTheirs, theirsOwn, ruled))
            {
                fault = "corners";
                if (std::getenv("NAVMESH_COMPARE_VERBOSE") != nullptr)
                    for (const Corners* c : {&ours, &theirsOnOurs, &oursOnTheirs, &theirsOwn})
                    {
                        for (int k = 0; k < c->count; ++k)
                            std::printf(" (%.4f %.4f %.4f)", c->points[3 * k], c->points[3 * k + 1],
                                        c->points[3 * k + 2]);
                        std::printf("\n");
                    }
            }
            found += mine.found ? 1 : 0;
            corners += ours.count;
            if (mine.corridor != other.corridor)
            {
                ++otherCorridor;
                shorter += Length(ours) < Length(theirsOwn) - 1e-3f ? 1 : 0;
            }
        }
        if (fault != nullptr && ++mismatched <= 5)
            std::printf("mismatch %d (%s): (%.3f %.3f) -> (%.3f %.3f)\n", i, fault, a[0], a[2], b[0], b[2]);
    }
    std::printf("pairs %d, paths found %d, corners %d, other corridors %d (ours shorter in %d), near-end or collinear "
                "corners %d, "
                "mismatched %d\n",
                pairs, found, corners, otherCorridor, shorter, ruled, mismatched);
    dtFreeNavMeshQuery(theirQuery);
    dtFreeNavMesh(theirs);
    ours.RemoveTile(base, 1, nullptr, nullptr);
    return mismatched == 0 && found > 0 ? 0 : 1;
}
