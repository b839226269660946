// Builds one navmesh tile of a fixed scene (a plane with box obstacles of
// both areas) through the run-time builder's Recast pipeline, writes the
// same polygon and detail meshes twice, as our blob (the tile writer) and
// through Detour's own writer, loads each into its own library and compares
// seeded start/end pairs: the nearest polygons and points, whether the end
// is reachable, and over each side's corridor the corner count and every
// corner position (within 1e-3).
//
// The tile itself is judged apart from both libraries, against the walkable
// floor worked out from the scene's boxes alone (WalkableByRule): each
// sampled point that the rule finds clear of the plane's edge and of every
// wall by more than the agent radius and a margin must be covered at the
// plane's level, each one nearer than the radius less the margin must not
// be, and two covered points must reach each other (the walls cut no part
// of the plane off).
//
// Usage: navmesh-compare [pairs] [seed...] (default 1000 pairs, seed 171);
// every failure names its seed and pair; exit 0 when every pair of every
// seed agrees.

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
#include "tests/Support/ConvexOutline.h"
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

// Detour's search; from the polygons and points of `given` instead of its
// own nearest ones when that is given.
Search PeerSearch(const dtNavMesh& navMesh, const dtNavMeshQuery& query, const float* a, const float* b,
                  const Search* given = nullptr)
{
    Search search;
    dtQueryFilter filter;
    dtPolyRef from = 0, to = 0;
    float pa[3], pb[3];
    if (given != nullptr)
    {
        const dtPolyRef base = navMesh.getPolyRefBase(navMesh.getTile(0));
        from = base | dtPolyRef(given->from);
        to = base | dtPolyRef(given->to);
        std::memcpy(pa, given->pa, sizeof(pa));
        std::memcpy(pb, given->pb, sizeof(pb));
    }
    else
    {
        query.findNearestPoly(a, &kExtents.x, &filter, &from, pa);
        query.findNearestPoly(b, &kExtents.x, &filter, &to, pb);
    }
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

// The search with its points as Detour's corners take them: each clamped
// onto the boundary of its end of the corridor when it is not inside.
Search ClampedEnds(const dtNavMesh& navMesh, const dtNavMeshQuery& query, const Search& s)
{
    Search clamped = s;
    if (!s.corridor.empty())
    {
        const dtPolyRef base = navMesh.getPolyRefBase(navMesh.getTile(0));
        query.closestPointOnPolyBoundary(base | dtPolyRef(s.corridor.front()), s.pa, clamped.pa);
        query.closestPointOnPolyBoundary(base | dtPolyRef(s.corridor.back()), s.pb, clamped.pb);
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

float SquaredDistance(const float* a, const float* b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

// The nearest polygons differ by the two rules alone: ours is the polygon
// whose surface point is nearest in space, Detour's one that lies straight
// above or below the point within the climb counts as at no distance. So
// where they differ, ours must be at least as near as Detour's and Detour's
// point must lie straight above or below the query.
bool NearestDiffersByRule(const float* query, int ours, const float* ourPoint, int theirs, const float* theirPoint)
{
    if (ours == theirs && Near(ourPoint, theirPoint, 3))
        return true;
    return ours >= 0 && theirs >= 0 && SquaredDistance(query, ourPoint) <= SquaredDistance(query, theirPoint) + 1e-6f &&
           std::fabs(theirPoint[0] - query[0]) <= 1e-3f && std::fabs(theirPoint[2] - query[2]) <= 1e-3f;
}

// The walkable floor by rule, from the scene's boxes alone: the plane's top
// and the tops of the boxes that rise no more than the agent's climb above
// it, less the agent's radius from the plane's edge and from every wall (a
// box rising higher, or of the not-walkable area 1). A point nearer that
// outline than the margin (the voxels, the radius rounded up to whole
// cells, the outline's simplification: two and a half cells) is not judged.
enum class Floor
{
    kWalkable,
    kBlocked,
    kUndecided
};

// Horizontal (x, z) of a point in a box's own frame, about its centre.
void BoxLocal(const navmeshcompare::SceneBox& box, float x, float z, float& lx, float& lz)
{
    const float turn = box.yawDegrees * 3.14159265f / 180.0f;
    const float c = std::cos(turn), s = std::sin(turn);
    const float dx = x - box.centre[0], dz = z - box.centre[2];
    lx = c * dx - s * dz;
    lz = s * dx + c * dz;
}

Floor WalkableByRule(const NavMeshBuildSettings& settings, float x, float z)
{
    const navmeshcompare::SceneBox& plane = navmeshcompare::kSceneBoxes[0];
    float lx, lz;
    BoxLocal(plane, x, z, lx, lz);
    // Inside the plane: the distance to its edge; outside: below zero.
    float clearance = std::min(plane.size[0] * 0.5f - std::fabs(lx), plane.size[2] * 0.5f - std::fabs(lz));
    for (const navmeshcompare::SceneBox& box : navmeshcompare::kSceneBoxes)
    {
        const float top = box.centre[1] + box.size[1] * 0.5f;
        if (&box == &plane || box.modifier || (box.area != 1 && top - navmeshcompare::kPlaneTop <= settings.agentClimb))
            continue;
        BoxLocal(box, x, z, lx, lz);
        const float ox = std::max(std::fabs(lx) - box.size[0] * 0.5f, 0.0f);
        const float oz = std::max(std::fabs(lz) - box.size[2] * 0.5f, 0.0f);
        clearance = std::min(clearance, std::hypot(ox, oz));
    }
    const float margin = 2.5f * settings.cellSize;
    if (clearance >= settings.agentRadius + margin)
        return Floor::kWalkable;
    return clearance <= settings.agentRadius - margin ? Floor::kBlocked : Floor::kUndecided;
}

// The outlines of the tile's polygons at the plane's level (every corner
// below 0.55: the plane's top and the low box's, not the tall box's), read
// straight from our blob.
std::vector<std::vector<Vector3f>> PlaneLevelPolygons(const dynamic_array<uint8_t>& blob)
{
    NavMeshDataHeader header;
    std::memcpy(&header, blob.data(), sizeof(header));
    const uint8_t* verts = blob.data() + sizeof(header);
    const uint8_t* polys = verts + size_t(header.vertCount) * 12;
    std::vector<std::vector<Vector3f>> outlines;
    for (int i = 0; i < header.polyCount; ++i)
    {
        NavMeshPoly poly;
        std::memcpy(&poly, polys + size_t(i) * sizeof(poly), sizeof(poly));
        std::vector<Vector3f> outline;
        bool low = true;
        for (int j = 0; j < poly.vertexCount; ++j)
        {
            Vector3f v;
            std::memcpy(&v.x, verts + size_t(poly.verts[j]) * 12, 12);
            low = low && v.y < 0.55f;
            outline.push_back(v);
        }
        if (low)
            outlines.push_back(outline);
    }
    return outlines;
}

// Whether one of the outlines covers (x, z), its edges included.
bool Covered(const std::vector<std::vector<Vector3f>>& outlines, float x, float z)
{
    for (const std::vector<Vector3f>& outline : outlines)
        if (ConvexOutlineCovers2D(outline, x, z))
            return true;
    return false;
}

float Length(const Corners& c)
{
    float length = 0.0f;
    for (int i = 1; i < c.count; ++i)
        length += std::hypot(c.points[3 * i] - c.points[3 * i - 3], c.points[3 * i + 2] - c.points[3 * i - 1]);
    return length;
}

// The floor rule over a grid of points a tenth of a metre apart over the
// whole scene; answers the number of points the tile gets wrong.
int JudgeGrid(const NavMeshBuildSettings& settings, const std::vector<std::vector<Vector3f>>& planeLevel)
{
    int judged = 0, wrong = 0;
    const int steps = int((navmeshcompare::kSceneMax - navmeshcompare::kSceneMin) * 10.0f);
    for (int i = 0; i <= steps; ++i)
        for (int k = 0; k <= steps; ++k)
        {
            const float x = navmeshcompare::kSceneMin + float(i) * 0.1f;
            const float z = navmeshcompare::kSceneMin + float(k) * 0.1f;
            const Floor floor = WalkableByRule(settings, x, z);
            if (floor == Floor::kUndecided)
                continue;
            ++judged;
            if (Covered(planeLevel, x, z) != (floor == Floor::kWalkable) && ++wrong <= 5)
                std::printf("grid: (%.1f %.1f) is %s\n", x, z,
                            floor == Floor::kWalkable ? "walkable by rule, not covered" : "covered, blocked by rule");
        }
    std::printf("grid: %d points judged by the floor rule, %d wrong\n", judged, wrong);
    return judged > 0 ? wrong : 1;
}

// The comparison of one seed's pairs; answers the number of mismatched pairs.
int CompareSeed(unsigned seed, int pairs, const NavMeshBuildSettings& settings,
                const std::vector<std::vector<Vector3f>>& planeLevel, NavMeshQuery& ourQuery, NavMeshPolyRef base,
                const dtNavMesh& theirs, const dtNavMeshQuery& theirQuery)
{
    // Per pair: both find the same nearest polygons and points (or differ
    // only by their rules, when Detour's search starts from ours) and agree
    // on whether the end is reachable; over either side's corridor both give
    // the same corners. The two searches may choose different corridors
    // (their costs differ), which is counted, not compared. Both points are
    // judged against the walkable floor by rule.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(navmeshcompare::kSceneMin, navmeshcompare::kSceneMax);
    int found = 0, mismatched = 0, corners = 0, otherCorridor = 0, shorter = 0, ruled = 0, otherNearest = 0;
    int judged = 0;
    for (int i = 0; i < pairs; ++i)
    {
        const float a[3] = {coordinate(random), navmeshcompare::kPlaneTop, coordinate(random)};
        const float b[3] = {coordinate(random), navmeshcompare::kPlaneTop, coordinate(random)};
        const char* fault = nullptr;
        const Floor floors[2] = {WalkableByRule(settings, a[0], a[2]), WalkableByRule(settings, b[0], b[2])};
        for (int k = 0; k < 2 && fault == nullptr; ++k)
        {
            const float* p = k == 0 ? a : b;
            if (floors[k] == Floor::kUndecided)
                continue;
            ++judged;
            if (Covered(planeLevel, p[0], p[2]) != (floors[k] == Floor::kWalkable))
                fault = floors[k] == Floor::kWalkable ? "walkable by rule, not covered" : "covered, blocked by rule";
        }
        const Search mine = OurSearch(ourQuery, base, a, b);
        Search other = PeerSearch(theirs, theirQuery, a, b);
        if (fault == nullptr && (mine.from != other.from || mine.to != other.to || !Near(mine.pa, other.pa, 3) ||
                                 !Near(mine.pb, other.pb, 3)))
        {
            if (NearestDiffersByRule(a, mine.from, mine.pa, other.from, other.pa) &&
                NearestDiffersByRule(b, mine.to, mine.pb, other.to, other.pb))
            {
                ++otherNearest;
                other = PeerSearch(theirs, theirQuery, a, b, &mine);
            }
            else
                fault = "nearest polygons";
        }
        if (fault == nullptr && mine.found != other.found)
            fault = "reachability";
        else if (fault == nullptr && floors[0] == Floor::kWalkable && floors[1] == Floor::kWalkable && !mine.found)
            fault = "walkable by rule, not reached";
        else if (fault == nullptr && mine.from >= 0)
        {
            // A corridor that stops short ends where Detour clamps the end
            // point onto its last polygon, and a start point on its first
            // polygon's edge is clamped onto the edge (at the edge's height);
            // ours keeps the points as given, so both are handed the clamped
            // ones.
            const Search mineClamped = ClampedEnds(theirs, theirQuery, mine);
            const Search otherClamped = ClampedEnds(theirs, theirQuery, other);
            const Corners ours = OurCorners(ourQuery, base, mineClamped, mine.corridor);
            const Corners theirsOnOurs = PeerCorners(theirs, theirQuery, mineClamped, mine.corridor);
            const Corners oursOnTheirs = OurCorners(ourQuery, base, otherClamped, other.corridor);
            const Corners theirsOwn = PeerCorners(theirs, theirQuery, otherClamped, other.corridor);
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
            std::printf("seed %u: mismatch %d (%s): (%.3f %.3f) -> (%.3f %.3f)\n", seed, i, fault, a[0], a[2], b[0],
                        b[2]);
    }
    std::printf("seed %u: pairs %d, paths found %d, corners %d, other corridors %d (ours shorter in %d), other "
                "nearest polygons by rule %d, near-end or collinear corners %d, points judged by the floor rule %d, "
                "mismatched %d\n",
                seed, pairs, found, corners, otherCorridor, shorter, otherNearest, ruled, judged, mismatched);
    return found > 0 && judged > 0 ? mismatched : mismatched + 1;
}
} // namespace

int main(int argc, char** argv)
{
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 1000;
    std::vector<unsigned> seeds;
    for (int i = 2; i < argc; ++i)
        seeds.push_back(unsigned(std::strtoul(argv[i], nullptr, 10)));
    if (seeds.empty())
        seeds.push_back(171u);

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

    const std::vector<std::vector<Vector3f>> planeLevel = PlaneLevelPolygons(blob);
    int failed = JudgeGrid(settings, planeLevel) > 0 ? 1 : 0;
    for (unsigned seed : seeds)
        failed += CompareSeed(seed, pairs, settings, planeLevel, ourQuery, base, *theirs, *theirQuery) > 0 ? 1 : 0;
    if (failed > 0)
        std::printf("navmesh-compare: %d failed of the grid and %zu seeds\n", failed, seeds.size());
    dtFreeNavMeshQuery(theirQuery);
    dtFreeNavMesh(theirs);
    ours.RemoveTile(base, 1, nullptr, nullptr);
    return failed == 0 ? 0 : 1;
}
