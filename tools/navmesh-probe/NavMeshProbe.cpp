// Loads a two-tile fixture written by the test fixture generator into a tile
// set and prints what an outside check needs: every polygon with its world
// vertices, the polygons a box collects, and the corridor and corners of a
// path across the tile border. navmesh_funnel.py recomputes the corners
// with its own funnel over the polygon list.
// With --carve-geometry it reads carve shapes from a text file instead and
// prints, one line per command, the convex hull of a point list, a hull
// clipped by a plane set with its edge tags, a merged polygon pair, an
// inflated hull and the carve planes of boxes and capsules, for
// carve_geometry_check.py:
//   hull NAME N x z ...          -> hull NAME K x z ...
//   planes NAME M nx nz d ...    -> (stored; vertical planes)
//   clip HULL PLANES             -> clip RESULT K x z tag ...
//   merge N x z ... M x z ...    -> merge MERGED K x z ...
//   inflate R N x z ...          -> inflate K x z ...
//   box|capsule cx cy cz ex ey ez qx qy qz qw height radius
//                                -> carve OK K nx ny nz d ...
// With --crowd-requests it prints, after the polygons, how a crowd serves
// three agents' destinations across the border with budgets of 1, 10 and
// 100 search iterations a frame: each request's own iteration count, then
// per frame each agent's target state, corridor and corners
// (crowd_requests_check.py checks them).
// With --crowd-plaza AGENTS WORKERS FRAMES it builds a plaza (a plane with
// four pillars) through the run-time builder, places the agents in two
// facing rows, sends each across to the other side and runs the crowd on
// its own job system of WORKERS workers (0: none) for FRAMES frames of
// 1/30 s; it prints the plaza's polygons, each agent's radius, stopping
// distance and destination, every tenth frame's positions, each agent's
// arrival frame (-1: never) and the hash of the final state
// (crowd_plaza_check.py checks them).
// Usage: navmesh-probe [--carve-geometry FILE | --crowd-requests |
//                       --crowd-plaza AGENTS WORKERS FRAMES]

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/AI/Builder/RuntimeNavMeshBuilder.h"
#include "Runtime/AI/Carving/CarveGeometry.h"
#include "Runtime/AI/Carving/CarveObstacleHulls.h"
#include "Runtime/AI/Crowd/CrowdAgentPasses.h"
#include "Runtime/AI/CrowdManager.h"
#include "Runtime/AI/HeightMeshQuery.h"
#include "Runtime/AI/NavGeometry.h"
#include "Runtime/AI/NavMesh/NavMeshQuery.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "tests/Support/NavMeshTileFixture.h"

using namespace orvex;

namespace
{
// Gathers the polygon refs of a box query. The set drops duplicates and keeps the refs in
// ascending order, so the printed list doesn't depend on the order in which tiles or polygons were
// visited.
class Collector : public PolygonQueryCallback
{
public:
    // Refs add up over calls, since nothing is cleared here; use a new Collector for each query.
    void Process(const NavMeshTile*, const NavMeshPolyRef* refs, const NavMeshPoly* const*, int count) override
    {
        for (int i = 0; i < count; ++i)
            collected.insert(refs[i]);
    }
    std::set<NavMeshPolyRef> collected;
};

// Nine significant digits are enough to restore a 32-bit float exactly, so a checker reads back
// the very values used here. The other float output uses the same format.
void PrintPoint(const char* key, const Vector3f& p)
{
    std::printf("%s %.9g %.9g %.9g\n", key, p.x, p.y, p.z);
}

// Reads a count and then that many x z pairs, with y set to 0. A count of 0 is accepted and gives
// an empty list. On false, points may be partly filled, so callers must drop it.
bool ReadPoints(std::istringstream& in, std::vector<Vector3f>& points)
{
    int n = 0;
    // The range is checked before the resize, so a bad count can't turn into a huge allocation or
    // a negative size.
    if (!(in >> n) || n < 0 || n > 4096)
        return false;
    points.resize(size_t(n));
    for (Vector3f& p : points)
    {
        p.y = 0.0f;
        if (!(in >> p.x >> p.z))
            return false;
    }
    return true;
}

// Finishes a line that the caller has begun with its keyword: the count, then x and z of each
// point, then the newline. When tags is given it must hold at least one entry per point.
void PrintOutline(const dynamic_array<Vector3f>& points, const uint8_t* tags)
{
    std::printf(" %d", int(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
    {
        std::printf(" %.9g %.9g", points[i].x, points[i].z);
        if (tags != nullptr)
            std::printf(" %d", tags[i]);
    }
    std::printf("\n");
}

// One command line; false for a malformed one.
bool RunCarveCommand(const std::string& line, std::map<std::string, dynamic_array<Vector3f>>& hulls,
                     std::map<std::string, dynamic_array<CarvePlane>>& planeSets)
{
    std::istringstream in(line);
    std::string command;
    // Blank lines and lines starting with # count as handled. The read is tested first, so
    // command[0] is looked at only when there is a word.
    if (!(in >> command) || command[0] == '#')
        return true;
    if (command == "hull")
    {
        std::string name;
        std::vector<Vector3f> points;
        if (!(in >> name) || !ReadPoints(in, points))
            return false;
        // The hull code works in 2D, so world z travels in the y of Vector2f and is moved back to
        // z for the outline below.
        std::vector<Vector2f> flat;
        for (const Vector3f& p : points)
            flat.push_back(Vector2f(p.x, p.z));
        dynamic_array<Vector2f> hull(kMemTempAlloc);
        ComputeConvexHull2D(hull, flat.data(), int(flat.size()));
        dynamic_array<Vector3f> outline(kMemTempAlloc);
        for (const Vector2f& p : hull)
            outline.push_back(Vector3f(p.x, 0.0f, p.y));
        std::printf("hull %s", name.c_str());
        PrintOutline(outline, nullptr);
        // Kept for later clip lines, so a hull must come before the clip that names it. Reusing a
        // name replaces the earlier hull.
        hulls[name] = outline;
        return true;
    }
    if (command == "planes")
    {
        std::string name;
        int m = 0;
        if (!(in >> name >> m) || m < 0 || m > 4096)
            return false;
        dynamic_array<CarvePlane> planes(kMemTempAlloc);
        for (int i = 0; i < m; ++i)
        {
            CarvePlane p;
            p.normal.y = 0.0f;
            // A short plane list fails before anything is stored, so planeSets never holds half a
            // set.
            if (!(in >> p.normal.x >> p.normal.z >> p.d))
                return false;
            planes.push_back(p);
        }
        planeSets[name] = planes;
        return true;
    }
    if (command == "clip")
    {
        std::string hullName, planesName;
        // Both names are looked up with count first, because operator[] on a map would quietly add
        // an empty entry for an unknown name and the typing error would go unreported.
        if (!(in >> hullName >> planesName) || !hulls.count(hullName) || !planeSets.count(planesName))
            return false;
        // A copy, because the clip rewrites the polygon in place and the stored hull must stay
        // whole for further clip lines.
        dynamic_array<Vector3f> polygon = hulls[hullName];
        const dynamic_array<CarvePlane>& planes = planeSets[planesName];
        dynamic_array<Vector3f> scratch(kMemTempAlloc);
        // Sized to the clipper's capacity and passed on to PrintOutline, which reads one tag for
        // each vertex left in the polygon.
        uint8_t tags[kCarveClipCapacity] = {};
        // A small snapping epsilon, so that the exact intersection is the
        // reference within the check's tolerance.
        CarveMesh mesh(1e-6f);
        const int result = mesh.ClipPolygonToHull(polygon, planes.data(), int(planes.size()), scratch, tags);
        std::printf("clip %d", result);
        PrintOutline(polygon, tags);
        return true;
    }
    if (command == "merge")
    {
        std::vector<Vector3f> a, b;
        if (!ReadPoints(in, a) || !ReadPoints(in, b))
            return false;
        dynamic_array<Vector3f> out(kMemTempAlloc);
        const bool merged = MergePolygonPair(out, a.data(), int(a.size()), b.data(), int(b.size()));
        std::printf("merge %d", merged ? 1 : 0);
        // A refused merge prints an empty outline, "merge 0 0", whatever the call left in out.
        if (!merged)
            out.clear();
        PrintOutline(out, nullptr);
        return true;
    }
    if (command == "inflate")
    {
        float radius = 0.0f;
        std::vector<Vector3f> points;
        if (!(in >> radius) || !ReadPoints(in, points))
            return false;
        // The points go in exactly as listed, without a pass through ComputeConvexHull2D, so the
        // input line must already give a hull in order.
        dynamic_array<Vector2f> hull(kMemTempAlloc), out(kMemTempAlloc);
        for (const Vector3f& p : points)
            hull.push_back(Vector2f(p.x, p.z));
        InflateHull2D(hull, out, radius);
        dynamic_array<Vector3f> outline(kMemTempAlloc);
        for (const Vector2f& p : out)
            outline.push_back(Vector3f(p.x, 0.0f, p.y));
        std::printf("inflate");
        PrintOutline(outline, nullptr);
        return true;
    }
    if (command == "box" || command == "capsule")
    {
        CarveObstacleData o;
        Quaternionf q;
        float height = 0.0f, radius = 0.0f;
        if (!(in >> o.centre.x >> o.centre.y >> o.centre.z >> o.extents.x >> o.extents.y >> o.extents.z >> q.x >> q.y >>
              q.z >> q.w >> height >> radius))
            return false;
        o.shape = command == "box" ? kCarveShapeBox : kCarveShapeCapsule;
        Matrix3x3f m;
        QuaternionToMatrix3x3(q, m);
        // The columns of the rotation matrix are the obstacle's axes in world space. The
        // quaternion is used as read, so the input should be of unit length.
        o.axisX = Vector3f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0));
        o.axisY = Vector3f(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1));
        o.axisZ = Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2));
        // The three low bits of i pick the sign along each axis, which visits all eight corners: i
        // = 5 (binary 101) gives +x, -y, +z. A capsule gets its bounds from its extents in the
        // same way.
        for (int i = 0; i < 8; ++i)
            o.bounds.Encapsulate(o.centre + o.axisX * ((i & 1) ? o.extents.x : -o.extents.x) +
                                 o.axisY * ((i & 2) ? o.extents.y : -o.extents.y) +
                                 o.axisZ * ((i & 4) ? o.extents.z : -o.extents.z));
        dynamic_array<CarvePlane> planes(kMemTempAlloc);
        // The tile position is the origin, so the centre read from the line is also the centre
        // relative to the tile.
        const Vector3f tile(0.0f, 0.0f, 0.0f);
        const bool built = o.shape == kCarveShapeBox ? BuildBoxCarvePlanes(o, tile, planes, height, radius)
                                                     : BuildCapsuleCarvePlanes(o, tile, planes, height, radius);
        std::printf("carve %d %d", built ? 1 : 0, int(planes.size()));
        for (const CarvePlane& p : planes)
            std::printf(" %.9g %.9g %.9g %.9g", p.normal.x, p.normal.y, p.normal.z, p.d);
        std::printf("\n");
        return true;
    }
    // An unknown command is treated as malformed, so a misspelt one ends the run instead of being
    // skipped.
    return false;
}

// Runs the file line by line with one pair of maps, so names defined on one line are known on the
// later ones. It stops at the first malformed line with exit code 1; results printed before that
// stay in the output.
int RunCarveGeometry(const char* path)
{
    std::ifstream file(path);
    if (!file)
    {
        std::fprintf(stderr, "navmesh-probe: cannot read '%s'\n", path);
        return 1;
    }
    std::map<std::string, dynamic_array<Vector3f>> hulls;
    std::map<std::string, dynamic_array<CarvePlane>> planeSets;
    std::string line;
    // The number counts blank and comment lines too, so it matches the line shown in an editor.
    for (int number = 1; std::getline(file, line); ++number)
        if (!RunCarveCommand(line, hulls, planeSets))
        {
            std::fprintf(stderr, "navmesh-probe: '%s' line %d is malformed\n", path, number);
            return 1;
        }
    return 0;
}

// Three agents on the left tile with destinations on the right one.
int CrowdRequests(const NavMesh& navMesh)
{
    // The tile border is at x = 4, with starts below it and ends above. Each y lies on the
    // fixture's slope of 0.25 per metre of z: z = 3.5 gives 0.875 and z = 2.5 gives 0.625.
    const Vector3f starts[3] = {Vector3f(0.5f, 0.875f, 3.5f), Vector3f(3.5f, 0.625f, 2.5f),
                                Vector3f(1.5f, 0.125f, 0.5f)};
    const Vector3f ends[3] = {Vector3f(7.5f, 0.875f, 3.5f), Vector3f(6.5f, 0.125f, 0.5f), Vector3f(4.5f, 0.875f, 3.5f)};
    const int kNodes = 4096;
    HeightMeshQuery heights;
    // Each budget gets a new crowd with the same agents, so no queue or corridor carries over and
    // the three runs can be compared.
    for (int budget : {1, 10, 100})
    {
        CrowdManager crowd;
        crowd.Init(4);
        if (!crowd.InitQueries(&navMesh, &heights, kNodes))
        {
            std::fprintf(stderr, "navmesh-probe: the crowd has no queries\n");
            return 1;
        }
        crowd.SetPathfindingIterationsPerFrame(budget);
        CrowdAgentParams params;
        params.radius = 0.1f;
        CrowdHandle agents[3];
        std::printf("budget %d\n", budget);
        // Has the same node limit as the crowd's queries, so its iteration count comes from a
        // search under the same bounds.
        NavMeshQuery own(&navMesh, kNodes);
        for (int a = 0; a < 3; ++a)
        {
            agents[a] = crowd.AddAgent(starts[a], 0xFFFFFFFFu, -1, params);
            if (agents[a] == 0 || !crowd.SetAgentDestination(agents[a], ends[a]))
            {
                std::fprintf(stderr, "navmesh-probe: agent %d not placed\n", a);
                return 1;
            }
            // The same search on a query of its own gives the iterations
            // the request needs.
            const CrowdAgent& agent = *crowd.GetAgent(agents[a]);
            NavMeshPolyRef endRef = 0;
            Vector3f onEnd;
            // Uses the agent's own search extents and filter, so that the end polygon is picked by
            // the same measure as for the agent.
            own.FindNearestPolygon(ends[a], AgentSearchExtents(agent), *crowd.GetAgentFilter(agents[a]), &endRef,
                                   &onEnd);
            own.InitPathSearch(agent.corridor.FirstPoly(), endRef, agent.corridor.position, onEnd,
                               crowd.GetAgentFilter(agents[a]));
            int iterations = 0;
            // The budget is far above what this small mesh needs, so one call runs the search to
            // its end and iterations holds the full cost.
            own.UpdatePathSearch(1 << 30, &iterations);
            std::printf("request %d %d\n", a, iterations);
        }
        // Only path requests are advanced, never Simulate, so the output shows how the budget is
        // shared out rather than agents walking. The loop ends when the queue is empty.
        for (int frame = 1; crowd.GetPathQueueLength() > 0; ++frame)
        {
            // Turns a queue that never drains into an error rather than an endless run.
            if (frame > 10000)
            {
                std::fprintf(stderr, "navmesh-probe: the requests never end\n");
                return 1;
            }
            crowd.UpdatePathRequests();
            for (int a = 0; a < 3; ++a)
            {
                CrowdAgent& agent = *crowd.GetAgent(agents[a]);
                // Simulate isn't run in this loop, so the corners are worked out here from the
                // current corridor before they are printed.
                FindCorners(agent, *crowd.GetCrowdQuery());
                const PathCorridor& c = agent.corridor;
                std::printf("frame %d %d %d %.9g %.9g %.9g %.9g %.9g %.9g", frame, a, int(agent.targetState),
                            c.position.x, c.position.y, c.position.z, c.target.x, c.target.y, c.target.z);
                std::printf(" corridor");
                for (int i = 0; i < c.pathCount; ++i)
                    std::printf(" %" PRIx64, c.path[uint32_t(i)]);
                std::printf(" corners");
                for (int i = 0; i < agent.cornerCount; ++i)
                    std::printf(" %.9g %.9g %.9g %d", agent.cornerPoints[i].x, agent.cornerPoints[i].y,
                                agent.cornerPoints[i].z, int(agent.cornerFlags[i]));
                std::printf("\n");
            }
        }
    }
    return 0;
}
// Prints one line per polygon, tile by tile. The bases must be refs returned by AddTile, one for
// each tile in tileCount.
void PrintPolygons(const NavMesh& navMesh, const NavMeshPolyRef* bases, int tileCount)
{
    for (int t = 0; t < tileCount; ++t)
    {
        const NavMeshTile* tile = navMesh.GetTileByRef(bases[t]);
        for (int p = 0; p < tile->header->polyCount; ++p)
        {
            // The base ref carries polygon index 0, so OR-ing in p gives the ref of polygon p in
            // that tile.
            const NavMeshPolyRef ref = bases[t] | NavMeshPolyRef(p);
            Vector3f verts[kNavMeshVertsPerPoly];
            const int n = navMesh.GetPolyGeometry(ref, verts, nullptr, 0);
            std::printf("poly %" PRIx64 " %d", ref, n);
            for (int k = 0; k < n; ++k)
            {
                // Vertices are stored relative to their tile. Without this step polygons of
                // different tiles would be printed on top of each other.
                const Vector3f w = NavMeshTile::LocalToWorld(tile, verts[k]);
                std::printf(" %.9g %.9g %.9g", w.x, w.y, w.z);
            }
            std::printf("\n");
        }
    }
}

// Makes an unrotated box from full edge lengths and its middle point: a pillar 3 m high centred at
// y = 1.5 stands from 0 to 3. The area is left at the default of NavMeshBuildSource.
NavMeshBuildSource PlazaBox(const Vector3f& size, const Vector3f& centre)
{
    NavMeshBuildSource source;
    source.transform.SetTRS(centre, Quaternionf::Identity(), Vector3f(1, 1, 1));
    source.size = size;
    source.shape = kNavMeshBuildSourceBox;
    return source;
}

// The FNV-1a step: XOR a byte, then multiply. The result is passed back in as hash to chain
// several blocks, so the order of the calls is part of the value.
uint64_t HashBytes(uint64_t hash, const void* data, size_t size)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}

// Builds the plaza tile, loads it into a navmesh, then runs the crowd and prints its course.
// Returns 0 when the run completes and 1 when the build, the tile or an agent is refused; the
// agents' arrival doesn't affect the code.
int CrowdPlaza(int agentCount, int workers, int frames)
{
    // A 24 x 24 m plane (top at y 0.1) with four 2 x 2 m pillars.
    dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
    sources.push_back(PlazaBox(Vector3f(24.0f, 0.2f, 24.0f), Vector3f(12.0f, 0.0f, 12.0f)));
    // Gives pillar centres (8, 8), (8, 16), (16, 8) and (16, 16), so the straight lanes between
    // the two rows are partly blocked.
    for (const float x : {8.0f, 16.0f})
        for (const float z : {8.0f, 16.0f})
            sources.push_back(PlazaBox(Vector3f(2.0f, 3.0f, 2.0f), Vector3f(x, 1.5f, z)));
    NavMeshBuildSettings settings;
    // Half extents of 12.5 around 12 give -0.5 to 24.5 in x and z, half a metre beyond the plane
    // on each side.
    const AABB bounds(Vector3f(12.0f, 2.0f, 12.0f), Vector3f(12.5f, 4.0f, 12.5f));
    NavMeshBuildSettings::ValidationReport(settings, nullptr, NavMeshBuildSettings(), bounds);
    PreparedSourceList prepared;
    RuntimeNavMeshBuilder::PrepareSources(prepared, sources.data(), int32_t(sources.size()), Vector3f(0, 0, 0),
                                          Quaternionf::Identity(), bounds);
    RuntimeNavMeshBuilder::TransformSourcesToDataSpace(Quaternionf::Identity(), Vector3f(0, 0, 0), prepared.sources);
    const NavMeshVoxelConfig config = RuntimeNavMeshBuilder::BuildConfig(settings, bounds.GetMin(), bounds.GetMax());
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    if (!RuntimeNavMeshBuilder::BuildTile(0, 0, prepared.sources, config, settings.agentTypeID, blob, nullptr, nullptr))
    {
        std::fprintf(stderr, "navmesh-probe: the plaza was not built\n");
        return 1;
    }
    // Rounds up to whole words for 4-byte alignment: 10 bytes take 3 words. AddTile still gets the
    // true byte length. Declared before navMesh, the buffer is also destroyed after it.
    std::vector<uint32_t> words((blob.size() + 3) / 4);
    std::memcpy(words.data(), blob.data(), blob.size());
    NavMesh navMesh;
    SurfaceRecord* surface = navMesh.GetOrCreateSurface(1);
    // The surface gets the settings the tile was built with, and before the tile is added, so that
    // both agree on cell and tile size.
    surface->settings = settings;
    NavMeshPolyRef base = 0;
    if (NavMeshStatusFailed(
            navMesh.AddTile(reinterpret_cast<uint8_t*>(words.data()), int32_t(blob.size()), 0, 1, &base)))
    {
        std::fprintf(stderr, "navmesh-probe: the plaza tile was refused\n");
        return 1;
    }
    PrintPolygons(navMesh, &base, 1);

    // Must exist before the crowd runs. The shutdown below uses the same test, so a run without
    // workers touches no job system.
    if (workers > 0)
        CreateJobSystem("Plaza Jobs", "Worker Thread", workers);
    int result = 0;
    {
        // The inner scope destroys the crowd before the job system is shut down. Since heights is
        // declared first, it also outlives the crowd that was given its address.
        HeightMeshQuery heights;
        CrowdManager crowd;
        crowd.Init(agentCount);
        if (!crowd.InitQueries(&navMesh, &heights, 4096))
        {
            std::fprintf(stderr, "navmesh-probe: the crowd has no queries\n");
            return 1;
        }
        CrowdAgentParams params;
        params.radius = 0.4f;
        params.height = 2.0f;
        params.speed = 3.5f;
        params.acceleration = 8.0f;
        params.stoppingDistance = 0.2f;
        params.updateFlags = kCrowdUpdateObstacleAvoidance | kCrowdUpdateAutoBraking | kCrowdUpdateAutoRepath;
        params.obstacleAvoidanceType = 4;
        // Rounds up, so an odd agent goes to the first row: 5 agents stand as 3 and 2.
        const int perRow = (agentCount + 1) / 2;
        std::vector<CrowdHandle> agents;
        std::vector<Vector3f> destinations;
        for (int i = 0; i < agentCount; ++i)
        {
            const int row = i < perRow ? 0 : 1;
            const int column = row == 0 ? i : i - perRow;
            const int inRow = row == 0 ? perRow : agentCount - perRow;
            // Puts each agent in the middle of an equal slot between x = 2.5 and 21.5: two in a
            // row stand at 7.25 and 16.75. Row 1 is reached only when it has agents, so inRow is
            // never 0.
            const float x = 2.5f + 19.0f * (float(column) + 0.5f) / float(inRow);
            // Start and end share x and swap z between 1.5 and 22.5, so the rows walk towards each
            // other and have to pass.
            const Vector3f start(x, 0.1f, row == 0 ? 1.5f : 22.5f);
            const Vector3f end(x, 0.1f, row == 0 ? 22.5f : 1.5f);
            // Cycles through 40, 50 and 60, so neighbours in a row differ in priority.
            params.priority = uint8_t(40 + (i % 3) * 10);
            const CrowdHandle h = crowd.AddAgent(start, 0xFFFFFFFFu, -1, params);
            if (h == 0 || !crowd.SetAgentDestination(h, end))
            {
                std::fprintf(stderr, "navmesh-probe: agent %d not placed\n", i);
                return 1;
            }
            agents.push_back(h);
            // Read back from the crowd rather than taken from end, so arrival is measured against
            // the destination the crowd itself holds.
            destinations.push_back(crowd.GetAgentDestination(h));
            std::printf("agent %d %.9g %.9g %.9g %.9g %.9g\n", i, params.radius, params.stoppingDistance,
                        destinations.back().x, destinations.back().y, destinations.back().z);
        }
        std::vector<int> arrival(size_t(agentCount), -1);
        const float dt = 1.0f / 30.0f;
        for (int frame = 1; frame <= frames; ++frame)
        {
            crowd.Simulate(dt);
            for (int i = 0; i < agentCount; ++i)
            {
                const CrowdAgent& agent = *crowd.GetAgent(agents[size_t(i)]);
                // Records only the first frame within reach; being pushed away later doesn't undo
                // it. Squares are compared to avoid a root: 0.2 m becomes 0.04.
                if (arrival[size_t(i)] < 0 && SqrDistance2D(agent.npos, destinations[size_t(i)]) <=
                                                  params.stoppingDistance * params.stoppingDistance)
                    arrival[size_t(i)] = frame;
                // The last frame is printed even when it isn't a tenth one: 25 frames print 10, 20
                // and 25.
                if (frame % 10 == 0 || frame == frames)
                    std::printf("frame %d %d %.9g %.9g %.9g\n", frame, i, agent.npos.x, agent.npos.y, agent.npos.z);
            }
        }
        uint64_t hash = 1469598103934665603ull;
        for (int i = 0; i < agentCount; ++i)
        {
            const CrowdAgent& agent = *crowd.GetAgent(agents[size_t(i)]);
            std::printf("arrival %d %d\n", i, arrival[size_t(i)]);
            // Raw bytes go in, agent by agent in index order, so two runs match only if every
            // float is bit-identical. That makes the hash a test for results that change with the
            // number of workers.
            hash = HashBytes(hash, &agent.npos, sizeof(agent.npos));
            hash = HashBytes(hash, &agent.vel, sizeof(agent.vel));
            // Only the first pathCount entries are the corridor; hashing beyond them would mix in
            // leftover data.
            hash =
                HashBytes(hash, agent.corridor.path.data(), sizeof(NavMeshPolyRef) * size_t(agent.corridor.pathCount));
        }
        std::printf("hash %016" PRIx64 "\n", hash);
    }
    if (workers > 0)
        ShutdownJobSystem();
    return result;
}
} // namespace

// The plaza and carve modes need no fixture and leave early. The default and --crowd-requests
// modes share the two tiles built below. Exit codes are 0 for success, 1 for a failed run and 2
// for wrong arguments.
int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--crowd-plaza") == 0)
        return CrowdPlaza(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc == 3 && std::strcmp(argv[1], "--carve-geometry") == 0)
        return RunCarveGeometry(argv[2]);
    const bool crowdRequests = argc == 2 && std::strcmp(argv[1], "--crowd-requests") == 0;
    if (argc != 1 && !crowdRequests)
    {
        std::fprintf(stderr, "usage: navmesh-probe [--carve-geometry FILE | --crowd-requests | --crowd-plaza AGENTS "
                             "WORKERS FRAMES]\n");
        return 2;
    }
    NavMeshTileFixture left;
    left.quadsX = left.quadsZ = 4;
    // Height depends on k alone, so the ground rises along z from 0 to 1 over the four quads.
    left.height = [](int, int k) { return 0.25f * float(k); };
    // Removes columns 1 and 2 from row 1 up, which leaves row 0 as the only link between columns 0
    // and 3.
    left.hole = [](int i, int k) { return i >= 1 && i <= 2 && k >= 1; };
    NavMeshTileFixture right = left;
    right.tileX = 1;
    // Column 0 is open only in rows 2 and 3, so the border can be crossed only at z from 2 to 4.
    // Column 2 is open only in rows 0 and 1, which forces another turn before the end point.
    right.hole = [](int i, int k) { return (i == 0 && k <= 1) || (i == 2 && k >= 2); };
    std::vector<uint32_t> blobs[2] = {left.Build(), right.Build()};
    NavMesh navMesh;
    SurfaceRecord* surface = navMesh.GetOrCreateSurface(1);
    // Cells of 1 m and 4 cells a tile put the second tile at x = 4. This is set before the tiles
    // are added.
    surface->settings.cellSize = 1.0f;
    surface->settings.tileSize = 4;
    NavMeshPolyRef bases[2];
    for (int t = 0; t < 2; ++t)
        if (NavMeshStatusFailed(navMesh.AddTile(reinterpret_cast<uint8_t*>(blobs[t].data()),
                                                int32_t(blobs[t].size() * 4), 0, 1, &bases[t])))
        {
            std::fprintf(stderr, "navmesh-probe: tile %d refused\n", t);
            return 1;
        }
    PrintPolygons(navMesh, bases, 2);
    if (crowdRequests)
        return CrowdRequests(navMesh);
    // Centred on the border at x = 4, so the query has to look into both tiles.
    const Vector3f boxCentre(4.0f, 0.5f, 1.5f), boxExtents(0.6f, 1.0f, 0.4f);
    Collector collector;
    navMesh.CollectPolygonsInBox(-1, boxCentre, boxExtents, collector);
    std::printf("box %.9g %.9g %.9g %.9g %.9g %.9g\n", boxCentre.x, boxCentre.y, boxCentre.z, boxExtents.x,
                boxExtents.y, boxExtents.z);
    std::printf("collected");
    for (NavMeshPolyRef ref : collector.collected)
        std::printf(" %" PRIx64, ref);
    std::printf("\n");

    NavMeshQuery query(&navMesh, 256);
    NavQueryFilter filter;
    const Vector3f start(0.5f, 0.875f, 3.5f), end(7.5f, 0.875f, 3.5f);
    NavMeshPolyRef startRef = 0, endRef = 0;
    Vector3f onStart, onEnd;
    // The extents are small because both points already lie on the slope (0.25 * 3.5 = 0.875). For
    // the same reason start and end themselves, not the snapped points, go into the search.
    query.FindNearestPolygon(start, Vector3f(0.2f, 1.0f, 0.2f), filter, &startRef, &onStart);
    query.FindNearestPolygon(end, Vector3f(0.2f, 1.0f, 0.2f), filter, &endRef, &onEnd);
    query.InitPathSearch(startRef, endRef, start, end, &filter);
    // The sliced search must go through init, update and finalize before its result is read. The
    // large budget lets this one update finish it.
    query.UpdatePathSearch(65535, nullptr);
    int length = 0;
    query.FinalizePathSearch(&length);
    NavMeshPolyRef path[64];
    int count = 0;
    const NavMeshStatus status = query.GetPathSearchResult(path, &count, 64);
    // Compared for equality, so a success code with further bits set, as for a partial path, would
    // also end the run.
    if (status != kNavMeshSuccess)
    {
        std::fprintf(stderr, "navmesh-probe: path status %x\n", status);
        return 1;
    }
    PrintPoint("start", start);
    PrintPoint("end", end);
    std::printf("corridor");
    for (int i = 0; i < count; ++i)
        std::printf(" %" PRIx64, path[i]);
    std::printf("\n");
    Vector3f corners[32];
    uint8_t flags[32];
    NavMeshPolyRef refs[32];
    int cornerCount = 0;
    // The limit of 32 matches the three arrays above. The corners come from the corridor just
    // found, so path and count must be those of this same start and end.
    query.FindPathCorners(start, end, path, count, corners, flags, refs, &cornerCount, 32);
    for (int i = 0; i < cornerCount; ++i)
        std::printf("corner %.9g %.9g %.9g %d\n", corners[i].x, corners[i].y, corners[i].z, flags[i]);
    return 0;
}
