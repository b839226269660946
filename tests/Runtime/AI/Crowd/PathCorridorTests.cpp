/*
 * Checks the corridor, the list of polygons an agent follows, from the bare merge functions up to
 * the per-agent passes that find corners, cut detours, validate and ask for a repath. Walker
 * writes a path straight into an agent's corridor, without the request queue, so a test can start
 * from detours or blocked routes that a search would not return. A corridor's path array has a
 * fixed size and pathCount tells how much of it is in use, so comparisons copy just that part.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/AI/Crowd/CrowdAgentPasses.h"
#include "Runtime/AI/Crowd/CrowdTestSupport.h"
#include "Runtime/AI/NavGeometry.h"

using namespace orvex;

namespace
{
typedef std::vector<NavMeshPolyRef> Refs;

// Two rows of `length` unit quads; quad (blocked, 0) has flags 2, the rest 1.
NavMeshTileFixture TwoRows(int length, int blocked = -1)
{
    // Polygons are numbered row by row, so quad (i, 1) is polygon length + i: with three quads a
    // row, row 1 holds 3, 4 and 5. The default blocked = -1 matches no quad and leaves both rows
    // at flags 1.
    NavMeshTileFixture f;
    f.quadsX = length;
    f.quadsZ = 2;
    f.flags = [blocked](int i, int k) { return i == blocked && k == 0 ? 2u : 1u; };
    return f;
}

// An agent walking at `from` along the given polygons toward `to`.
CrowdHandle Walker(CrowdWorld& world, const Vector3f& from, const Vector3f& to, const Refs& path,
                   const CrowdAgentParams& params = AgentParams())
{
    const CrowdHandle h = world.Add(from, params);
    CrowdAgent& agent = world.Agent(h);
    agent.corridor.SetCorridor(to, *world.crowd.GetCrowdQuery(), path.data(), int(path.size()), false);
    // Set by hand because no destination was requested that would have started the agent walking.
    agent.state = kCrowdAgentWalking;
    return h;
}
} // namespace

TEST(CorridorMerges, VisitedPolygonsJoinTheFrontAndNeverPassTheArray)
{
    struct Case
    {
        const char* name;
        bool shortcut;
        Refs path;
        int max;
        Refs visited;
        Refs expected;
    };
    // A plain move joins at the furthest path polygon that was also visited, and puts what was
    // visited after it in front in reverse: path 2, 3, 4 with visited 2, 1 gives 1, 2, 3, 4. For
    // 2, 5, 2 the lower index of polygon 2 counts, so the loop is kept; the higher one would leave
    // just 2. A shortcut keeps the visited order and replaces what it skips: 1, 9, 4 takes the
    // place of 1, 2, 3, 4. Sharing only the first visited polygon shortens nothing, so the path
    // stays.
    const Case cases[] = {
        {"moved forward", false, {1, 2, 3, 4}, 32, {1, 2, 3}, {3, 4}},
        {"moved back", false, {2, 3, 4}, 32, {2, 1}, {1, 2, 3, 4}},
        {"nothing shared", false, {1, 2}, 32, {7, 8}, {1, 2}},
        {"the end is cut at the array's size", false, {2, 3, 4, 5}, 4, {2, 1}, {1, 2, 3, 4}},
        {"more visited than the array holds", false, {5}, 2, {5, 6, 7}, {7, 6}},
        {"the lowest visited index of the common polygon", false, {1, 2}, 32, {2, 5, 2}, {2, 5, 2}},
        {"a shortcut", true, {1, 2, 3, 4, 5}, 32, {1, 9, 4}, {1, 9, 4, 5}},
        {"no shortcut from the first visited", true, {1, 2, 3}, 32, {1, 5}, {1, 2, 3}},
        {"nothing shared for a shortcut", true, {1, 2, 3}, 32, {6, 5}, {1, 2, 3}},
        {"a shortcut cut at the array's size", true, {1, 2, 3, 4}, 4, {1, 7, 8, 2}, {1, 7, 8, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Refs path = c.path;
        // The buffer gets exactly max entries. Those past the path hold 99, which no case uses, so
        // a count that runs too far shows up in the comparison.
        path.resize(size_t(c.max), 99);
        const int n = (c.shortcut ? MergeCorridorStartShortcut : MergeCorridorStartMoved)(
            path.data(), int(c.path.size()), c.max, c.visited.data(), int(c.visited.size()));
        // Must stop the test here: a larger n would carry the iterator below past the end of the
        // buffer.
        ASSERT_LE(n, c.max);
        EXPECT_EQ(Refs(path.begin(), path.begin() + n), c.expected);
        for (size_t i = size_t(c.max); i < path.size(); ++i)
            EXPECT_EQ(path[i], 99u);
    }
}

TEST(Corridor, MovesMergeVisitedPolygonsAndIgnoreHeight)
{
    CrowdWorld world;
    NavMeshQuery& query = *world.crowd.GetCrowdQuery();
    const QueryFilter filter;
    PathCorridor corridor;
    corridor.Init(&world.tiles.navMesh);
    corridor.Reset(world.base | 1, Vector3f(1.5f, 0, 0.5f));
    const Refs path = world.Polys(1, 6);
    corridor.SetCorridor(Vector3f(6.5f, 0, 0.5f), query, path.data(), int(path.size()), false);
    // The array keeps its 32 entries however short the path is; only the first pathCount of them
    // mean anything.
    EXPECT_EQ(corridor.path.size(), 32u);
    EXPECT_TRUE(corridor.IsValid());
    EXPECT_FALSE(corridor.IsPartial());

    // Only x and z count: a target seven units up on the same spot succeeds and leaves the
    // position at height 0.
    EXPECT_TRUE(corridor.MovePosition(Vector3f(1.5f, 7.0f, 0.5f), query, filter));
    EXPECT_EQ(corridor.position, Vector3f(1.5f, 0, 0.5f));
    EXPECT_EQ(corridor.pathCount, 6);
    // Polygons 1 and 2 are now behind the agent and drop off the front.
    EXPECT_TRUE(corridor.MovePosition(Vector3f(3.5f, 1.0f, 0.5f), query, filter));
    EXPECT_EQ(Refs(corridor.path.begin(), corridor.path.begin() + corridor.pathCount), world.Polys(3, 6));
    EXPECT_EQ(corridor.position, Vector3f(3.5f, 0, 0.5f));
    // Back past the start of the path: the visited polygons come first.
    EXPECT_TRUE(corridor.MovePosition(Vector3f(0.5f, 0, 0.5f), query, filter));
    EXPECT_EQ(Refs(corridor.path.begin(), corridor.path.begin() + corridor.pathCount), world.Polys(0, 6));
    // A move through a polygon the filter refuses fails and only clears the
    // valid flag.
    QueryFilter none;
    none.allowedFlags = 0;
    EXPECT_FALSE(corridor.MovePosition(Vector3f(2.5f, 0, 0.5f), query, none));
    EXPECT_FALSE(corridor.IsValid());
    // The failed move leaves the position and the seven polygons as they were, so the corridor can
    // still be repaired from where the agent stands.
    EXPECT_EQ(corridor.position, Vector3f(0.5f, 0, 0.5f));
    EXPECT_EQ(corridor.pathCount, 7);

    // The target moves without a search only on the last polygon of a
    // current path.
    corridor.flags = kCorridorPathValid;
    EXPECT_FALSE(corridor.FixTargetOnLastPolygon(world.base | 5, Vector3f(5.5f, 0, 0.5f)));
    EXPECT_TRUE(corridor.FixTargetOnLastPolygon(world.base | 6, Vector3f(6.2f, 0, 0.5f)));
    EXPECT_EQ(corridor.target, Vector3f(6.2f, 0, 0.5f));
    // With version 0 the path is no longer current, and the same last polygon that was accepted
    // above is now refused.
    corridor.navMeshVersion = 0;
    EXPECT_FALSE(corridor.FixTargetOnLastPolygon(world.base | 6, Vector3f(6.7f, 0, 0.5f)));
}

TEST(Corridor, VisibilityAndTopologyCutDetours)
{
    // Row 0 straight, the path goes round through row 1.
    CrowdWorld world(TwoRows(3));
    NavMeshQuery& query = *world.crowd.GetCrowdQuery();
    const QueryFilter filter;
    const NavMeshPolyRef b = world.base;
    // Five polygons through row 1, where 0, 1, 2 lead straight to the same end.
    const Refs detour = {b | 0, b | 3, b | 4, b | 5, b | 2};
    for (bool topology : {false, true})
    {
        SCOPED_TRACE(topology ? "topology" : "visibility");
        PathCorridor corridor;
        corridor.Init(&world.tiles.navMesh);
        corridor.Reset(b | 0, Vector3f(0.5f, 0, 0.5f));
        corridor.SetCorridor(Vector3f(2.5f, 0, 0.5f), query, detour.data(), int(detour.size()), false);
        if (topology)
        {
            EXPECT_TRUE(corridor.OptimizePathTopology(query, filter));
        }
        else
            corridor.OptimizePathVisibility(Vector3f(2.5f, 0, 0.5f), query, filter);
        EXPECT_EQ(Refs(corridor.path.begin(), corridor.path.begin() + corridor.pathCount), (Refs{b | 0, b | 1, b | 2}));
        if (topology)
        {
            // With the straight path in place there is nothing left to shorten, and the pass has
            // to say so instead of reporting a change again.
            EXPECT_FALSE(corridor.OptimizePathTopology(query, filter));
        }
    }
}

TEST(Corridor, TopologyGoesToTheAgentWaitingLongest)
{
    CrowdWorld world(TwoRows(3));
    const NavMeshPolyRef b = world.base;
    const Refs detour = {b | 0, b | 3, b | 4, b | 5, b | 2};
    const CrowdHandle a = Walker(world, Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.5f), detour);
    const CrowdHandle c = Walker(world, Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.5f), detour);
    // The agent added first gets the smaller timer, so being first in the crowd cannot explain
    // which one is served.
    world.Agent(a).topologyTimer = 0.2f;
    world.Agent(c).topologyTimer = 0.3f;
    world.crowd.RebuildActiveLists();
    world.crowd.OptimizeTopologyOfOneAgent(0.25f); // 0.45 and 0.55
    EXPECT_EQ(world.Path(a), detour);
    EXPECT_EQ(world.Path(c).size(), 3u);
    EXPECT_EQ(world.Agent(c).topologyTimer, 0.0f);
    EXPECT_FLOAT_EQ(world.Agent(a).topologyTimer, 0.45f);
    // The timers now reach 0.7 for a and 0.25 for c, which started again from 0, so this time a
    // gets its turn.
    world.crowd.OptimizeTopologyOfOneAgent(0.25f);
    EXPECT_EQ(world.Path(a).size(), 3u);
}

TEST(Corridor, CornersDropWhatTheAgentStandsOnButNeverAnOffMeshCorner)
{
    // An L of three quads: (1, 0) -> (0, 0) -> (0, 1), round the vertex (1, 1).
    NavMeshTileFixture l;
    l.hole = [](int i, int k) { return i == 1 && k == 1; };
    CrowdWorld world(l);
    const NavMeshPolyRef b = world.base;
    const Refs path = {b | 1, b | 0, b | 2};
    struct Case
    {
        const char* name;
        Vector3f start;
        std::vector<Vector3f> corners;
    };
    // From (1.5, 0.8) the straight line to the end would cross the hole, so the path bends at (1,
    // 1). From the portal's edge the end is in direct view or the vertex is too close to count,
    // which leaves the end as the only corner.
    const Case cases[] = {
        {"inside the first polygon", Vector3f(1.5f, 0, 0.8f), {Vector3f(1, 0, 1), Vector3f(0.5f, 0, 1.5f)}},
        // On the portal's edge next to its vertex: the vertex lies 0.005 away.
        {"on the edge next to the vertex", Vector3f(1.0f, 0, 0.995f), {Vector3f(0.5f, 0, 1.5f)}},
        {"on the edge's middle", Vector3f(1.0f, 0, 0.5f), {Vector3f(0.5f, 0, 1.5f)}},
        {"on the vertex", Vector3f(1.0f, 0, 1.0f), {Vector3f(0.5f, 0, 1.5f)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CrowdHandle h = Walker(world, c.start, Vector3f(0.5f, 0, 1.5f), path);
        CrowdAgent& agent = world.Agent(h);
        // Both positions are overwritten so that the corners are measured from exactly c.start,
        // whatever point Add settled on.
        agent.corridor.position = c.start;
        agent.npos = c.start;
        FindCorners(agent, *world.crowd.GetCrowdQuery());
        ASSERT_EQ(agent.cornerCount, int(c.corners.size()));
        for (int i = 0; i < agent.cornerCount; ++i)
        {
            EXPECT_NEAR(agent.cornerPoints[i].x, c.corners[size_t(i)].x, 1e-5f) << i;
            EXPECT_NEAR(agent.cornerPoints[i].z, c.corners[size_t(i)].z, 1e-5f) << i;
            // The limit is a squared distance: 0.0001 means 0.01 units. The vertex 0.005 away has
            // a squared distance of 0.000025 and must be gone.
            EXPECT_GT(SqrDistance2D(agent.cornerPoints[i], c.start), 0.0001f) << i;
        }
        EXPECT_EQ(agent.cornerFlags[agent.cornerCount - 1], kCornerEnd);
        // The expected length runs from the agent through the corners in order. For the first case
        // that is 0.539 to the vertex plus 0.707 to the end, about 1.246.
        float length = Magnitude(c.corners[0] - c.start);
        for (size_t i = 1; i < c.corners.size(); ++i)
            length += Magnitude(c.corners[i] - c.corners[i - 1]);
        EXPECT_NEAR(GetCornersPathLength(agent), length, 1e-5f);
        world.crowd.RemoveAgent(h);
    }

    // Standing on a link's start: the link corner stays and ends the list.
    CrowdWorld linked(Row(4));
    OffMeshLinkParams params;
    params.startPoint = Vector3f(1.5f, 0, 0.5f);
    params.endPoint = Vector3f(3.5f, 0, 0.5f);
    const NavMeshPolyRef link = linked.tiles.navMesh.AddOffMeshLink(params, 0.5f, 1.0f);
    ASSERT_NE(link, 0u);
    const NavMeshPolyRef lb = linked.base;
    const CrowdHandle h = Walker(linked, Vector3f(1.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), Refs{lb | 1, link, lb | 3});
    CrowdAgent& agent = linked.Agent(h);
    FindCorners(agent, *linked.crowd.GetCrowdQuery());
    // The link corner lies at distance zero, where an ordinary corner would be dropped. Losing it
    // would hide from the agent that it has a link to take.
    ASSERT_EQ(agent.cornerCount, 1);
    EXPECT_EQ(agent.cornerFlags[0], kCornerOffMesh);
    EXPECT_EQ(agent.cornerPolys[0], link);
    // The corners stop at the link, so the length of the whole path is not known and is reported
    // as infinity instead of a misleading zero.
    EXPECT_EQ(GetCornersPathLength(agent), std::numeric_limits<float>::infinity());
}

TEST(Corridor, ValidationChecksTheFirstEightPolygonsAndReplansAround)
{
    // Quad (10, 0) becomes unwalkable for a filter of flags 1; row 1 goes
    // round it.
    CrowdWorld world(TwoRows(12, 10));
    const NavMeshPolyRef b = world.base;
    QueryFilter filter;
    filter.allowedFlags = 1;
    NavMeshQuery& query = *world.crowd.GetCrowdQuery();
    const CrowdHandle h = Walker(world, Vector3f(0.5f, 0, 0.5f), Vector3f(11.5f, 0, 0.5f), world.Polys(0, 11),
                                 AgentParams(0.1f, kCrowdUpdateAutoRepath));
    CrowdAgent& agent = world.Agent(h);
    CheckAgentCorridor(agent, filter, query);
    EXPECT_EQ(world.Path(h), world.Polys(0, 11)); // index 10 is not checked yet
    EXPECT_EQ(agent.flags & kCrowdAgentRequestAgain, 0);

    // Moving to polygon 4 drops the four polygons before it, so the blocked polygon 10 now has
    // index 6 and falls within the eight that are checked.
    ASSERT_TRUE(agent.corridor.MovePosition(Vector3f(4.5f, 0, 0.5f), query, filter));
    // MovePosition changes the corridor only; the agent's own position has to follow by hand.
    agent.npos = agent.corridor.position;
    CheckAgentCorridor(agent, filter, query);
    const Refs replanned = world.Path(h);
    ASSERT_GE(replanned.size(), 2u);
    EXPECT_EQ(replanned.front(), b | 4);
    EXPECT_EQ(replanned.back(), b | 11);
    // The filter is given to the check as well as the move, so the new route must go through row 1
    // and come back to row 0 only at polygon 11.
    for (NavMeshPolyRef ref : replanned)
        EXPECT_NE(ref, b | 10);
    EXPECT_TRUE(agent.corridor.IsValid());
    EXPECT_EQ(agent.state, kCrowdAgentWalking);
    // The same end: no new request.
    EXPECT_EQ(agent.flags & kCrowdAgentRequestAgain, 0);
}

TEST(Corridor, AnAgentWhosePolygonIsRefusedIsPlacedAgainOrGoesIdle)
{
    // The agent stands in the middle of the refused quad, 0.5 from its edges. The radius sets how
    // far the search for a new place reaches: with 0.1 it gets to a neighbour, with 0.01 it finds
    // nothing.
    for (float radius : {0.1f, 0.01f})
    {
        SCOPED_TRACE(radius);
        // Plain polygon boxes: the tree's quantized boxes would collect
        // neighbours outside the search box.
        NavMeshTileFixture rows = TwoRows(12, 10);
        rows.bvTree = false;
        CrowdWorld world(rows);
        const NavMeshPolyRef b = world.base;
        QueryFilter filter;
        filter.allowedFlags = 1;
        const CrowdHandle h = Walker(world, Vector3f(10.5f, 0, 0.5f), Vector3f(11.5f, 0, 0.5f), Refs{b | 10, b | 11},
                                     AgentParams(radius));
        CrowdAgent& agent = world.Agent(h);
        // A request and a target are planted so that the idle case below can show that both are
        // cleared.
        agent.flags |= kCrowdAgentRequestPending;
        agent.targetRef = b | 11;
        CheckAgentCorridor(agent, filter, *world.crowd.GetCrowdQuery());
        if (radius == 0.1f)
        {
            // The box (2, 1.5, 2) holds admitted polygons half a unit away.
            EXPECT_NE(agent.corridor.FirstPoly(), b | 10);
            EXPECT_NE(agent.corridor.FirstPoly(), 0u);
            EXPECT_EQ(agent.corridor.LastPoly(), b | 11);
            // The agent moves to the nearest edge of an admitted polygon: 0.5 units, or 0.25
            // squared.
            EXPECT_NEAR(SqrDistance2D(agent.npos, Vector3f(10.5f, 0, 0.5f)), 0.25f, 1e-4f);
            EXPECT_EQ(agent.state, kCrowdAgentWalking);
        }
        else
        {
            // The path is not empty but holds a single 0, so code that reads the first polygon
            // still finds an entry and sees that it is no polygon.
            EXPECT_EQ(world.Path(h), Refs{0});
            EXPECT_EQ(agent.corridor.flags, 0);
            EXPECT_EQ(agent.state, kCrowdAgentIdle);
            // The pending request is gone and the agent is marked to ask again, so going idle does
            // not end its journey for good.
            EXPECT_EQ(agent.flags, kCrowdAgentInUse | kCrowdAgentRequestAgain);
            EXPECT_EQ(agent.targetRef, 0u);
            EXPECT_EQ(agent.cornerCount, 0);
            EXPECT_EQ(agent.remainingDistance, -1.0f);
            EXPECT_EQ(agent.boundary.centre.x, std::numeric_limits<float>::max());
        }
    }
}

TEST(Corridor, RepathMarksStalePartialPathsOnly)
{
    CrowdWorld world;
    const CrowdHandle h = Walker(world, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), world.Polys(0, 3),
                                 AgentParams(0.1f, kCrowdUpdateAutoRepath));
    CrowdAgent& agent = world.Agent(h);
    // Walker sets up a path without asking for a destination, so the flag that says there is one
    // is added here.
    agent.flags |= kCrowdAgentDestinationRequested;
    struct Case
    {
        const char* name;
        uint8_t corridorFlags;
        uint32_t version;
        bool again;
    };
    const uint32_t current = world.tiles.navMesh.GetChangeCounter();
    // A path that is not valid is marked whatever its version, and a complete valid one is left
    // alone even when stale. Only for a partial path does the version decide, and any difference
    // counts: current + 1 is marked just like 0, so the test is for inequality and not for a
    // smaller number.
    const Case cases[] = {
        {"valid and complete, even when stale", kCorridorPathValid, 0, false},
        {"not valid", 0, current, true},
        {"partial and current", kCorridorPathValid | kCorridorPartial, current, false},
        {"partial and stale", kCorridorPathValid | kCorridorPartial, 0, true},
        {"partial of an older version", kCorridorPathValid | kCorridorPartial, current + 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same agent runs through the table, so a mark left by one case would make the next
        // one pass or fail wrongly.
        agent.flags &= uint8_t(~kCrowdAgentRequestAgain);
        agent.corridor.flags = c.corridorFlags;
        agent.corridor.navMeshVersion = c.version;
        MarkAgentForRepath(agent);
        EXPECT_EQ((agent.flags & kCrowdAgentRequestAgain) != 0, c.again);
    }
}
