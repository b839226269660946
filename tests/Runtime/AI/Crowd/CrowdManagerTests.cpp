/*
 * Tests the crowd manager's bookkeeping through its public calls: how handles name slots, how
 * slots are reused and grown, and which input is taken or refused. A destination is only queued
 * when it is set, and becomes a path when ServeRequests runs, so tests that look at a path serve
 * the requests first. Refusals are checked by what they leave behind as well as by the return
 * value: state copied beforehand, counts and queue length must come out unchanged. Most worlds are
 * a row of unit quads along x, so a point's quad is the whole part of its x.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/AI/Crowd/CrowdTestSupport.h"

using namespace orvex;

namespace
{
const Vector3f kZero(0.0f, 0.0f, 0.0f);
} // namespace

// The kind fills the low four bits, the index the next 32 and the generation the 16 above. Both
// kinds are nonzero, so a real handle differs from 0 even at index 0 and generation 0, which
// leaves 0 free to mean no handle.
TEST(CrowdHandles, WordsHoldKindIndexAndGeneration)
{
    struct Case
    {
        uint32_t kind, index;
        uint16_t generation;
        uint32_t low, high;
    };
    // 0x10000002 shifted up by four bits is 0x100000020: 0x21 with the kind in the low word, and a
    // 1 carried into the high word under the generation, 0x71.
    const Case cases[] = {
        {1, 0, 1, 0x1u, 0x10u},
        {2, 5, 0, 0x52u, 0x0u},
        {1, 3, 0xFFFF, 0x31u, 0xFFFF0u},
        // The index's top four bits go to the high word.
        {1, 0x10000002u, 7, 0x21u, 0x71u},
    };
    for (const Case& c : cases)
    {
        const CrowdHandle handle = MakeCrowdHandle(c.kind, c.index, c.generation);
        EXPECT_EQ(uint32_t(handle), c.low);
        EXPECT_EQ(uint32_t(handle >> 32), c.high);
        EXPECT_EQ(CrowdHandleKind(handle), c.kind);
        EXPECT_EQ(CrowdHandleIndex(handle), c.index);
        EXPECT_EQ(CrowdHandleGeneration(handle), c.generation);
    }
}

TEST(CrowdManagerLifecycle, InitGivesEverySetTheSameDefaultsAndRoom)
{
    CrowdManager crowd;
    // These two hold before Init is called.
    EXPECT_EQ(crowd.GetAvoidancePredictionTime(), 2.0f);
    EXPECT_EQ(crowd.GetPathfindingIterationsPerFrame(), 100);
    ASSERT_TRUE(crowd.Init(4));
    EXPECT_EQ(crowd.GetCapacity(), 4);
    // Init gives obstacles the same room as agents, though the two grow separately later.
    EXPECT_EQ(crowd.GetObstacleCapacity(), 4);
    for (int set = 0; set < CrowdManager::kParamSetCount; ++set)
    {
        const ObstacleAvoidanceParams p = crowd.GetObstacleAvoidanceParams(set);
        EXPECT_EQ(p.velocityBias, 0.7f);
        EXPECT_EQ(p.weightDesiredVelocity, 0.2f);
        EXPECT_EQ(p.weightCurrentVelocity, 0.1f);
        EXPECT_EQ(p.weightTimeOfImpact, 2.0f);
        EXPECT_EQ(p.adaptiveDivisions, 7);
        EXPECT_EQ(p.adaptiveRings, 3);
        EXPECT_EQ(p.adaptiveDepth, 3);
    }
    // No navmesh: no queries and no agents.
    EXPECT_FALSE(crowd.InitQueries(nullptr, nullptr, 4096));
    EXPECT_EQ(crowd.AddAgent(kZero, 0xFFFFFFFFu, -1, AgentParams()), 0u);
    CrowdWorld world;
    ASSERT_NE(world.crowd.GetCrowdQuery(), nullptr);
    EXPECT_EQ(world.crowd.GetCrowdQuery()->GetMainNodePool()->GetMaxNodes(), 512);
    // The slice queries are reached through the class and not through a crowd object. Their pools
    // are smaller than that of the crowd's own query.
    for (int slice = 0; slice < CrowdManager::kSliceQueryCount; ++slice)
        EXPECT_EQ(CrowdManager::GetSliceQuery(slice)->GetMainNodePool()->GetMaxNodes(), 500);
    EXPECT_TRUE(world.crowd.GetPathRequestSlot().HasQuery());
}

TEST(CrowdSlots, StaleAndZeroHandlesAnswerNeutralValuesAndChangeNothing)
{
    CrowdWorld world;
    const CrowdHandle live = world.Add(Vector3f(0.5f, 0, 0.5f));
    const CrowdHandle removed = world.Add(Vector3f(1.5f, 0, 0.5f));
    world.crowd.RemoveAgent(removed);
    const CrowdHandle obstacle = world.crowd.AddObstacle();
    const CrowdHandle staleObstacle = world.crowd.AddObstacle();
    world.crowd.RemoveObstacle(staleObstacle);
    // A copy, not a reference, so it still has the old values when the calls below are done.
    const CrowdAgent before = world.Agent(live);
    // The live agent's slot index and generation with the obstacle's kind,
    // and an index past the capacity.
    const CrowdHandle wrongKind = (live & ~CrowdHandle(0xF)) | kCrowdObstacleHandle;
    // Index 99 is far past the capacity, so it must be refused before the slot is read.
    const CrowdHandle pastEnd = MakeCrowdHandle(kCrowdAgentHandle, 99, 1);
    for (CrowdHandle h : {CrowdHandle(0), removed, wrongKind, pastEnd, obstacle})
    {
        SCOPED_TRACE(h);
        CrowdManager& c = world.crowd;
        EXPECT_EQ(c.GetAgent(h), nullptr);
        EXPECT_EQ(c.GetAgentLinkState(h), nullptr);
        EXPECT_EQ(c.GetAgentFilter(h), nullptr);
        EXPECT_FALSE(c.SetAgentDestination(h, Vector3f(5.5f, 0, 0.5f)));
        EXPECT_FALSE(c.MoveAgent(h, Vector3f(3.5f, 0, 0.5f)));
        EXPECT_FALSE(c.SetAgentPosition(h, Vector3f(3.5f, 0, 0.5f)));
        EXPECT_FALSE(c.IsAgentStopped(h));
        EXPECT_FALSE(c.AgentHasPath(h));
        EXPECT_EQ(c.GetRemainingDistance(h), 0.0f);
        EXPECT_EQ(c.GetAgentDestination(h), kZero);
        EXPECT_EQ(c.GetAgentSteeringTarget(h), kZero);
        EXPECT_EQ(c.GetAgentSurfaceUp(h), kZero);
        // These calls return nothing. Whether they touched a slot shows in the checks on the live
        // agent after the loops.
        c.SetAgentStopped(h, true);
        c.SetAgentVelocity(h, Vector3f(1, 0, 0));
        c.SetAgentFilter(h, 0u, 3);
        c.SetAgentAreaCost(h, 0, 9.0f);
        c.ResetAgentPath(h);
        c.CompleteOffMeshLink(h);
        // For the handle already removed this is a second removal; the slot must not go on the
        // free list twice.
        c.RemoveAgent(h);
    }
    // The live agent's handle stands in for the wrong kind here.
    for (CrowdHandle h : {CrowdHandle(0), staleObstacle, live})
    {
        EXPECT_EQ(world.crowd.GetObstacle(h), nullptr);
        world.crowd.SetObstacleBox(h, Vector3f(1, 1, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
        world.crowd.RemoveObstacle(h);
    }
    const CrowdAgent& after = world.Agent(live);
    EXPECT_EQ(after.flags, before.flags);
    EXPECT_EQ(after.vel, before.vel);
    EXPECT_EQ(after.npos, before.npos);
    // SetAgentFilter asked for type 3 with each bad handle; -1 means none of them got through.
    EXPECT_EQ(world.crowd.GetAgentFilter(live)->agentTypeID, -1);
    EXPECT_EQ(world.crowd.GetAgentCount(), 1);
    EXPECT_EQ(world.crowd.GetObstacleCount(), 1);
    // Still the capsule it was created as, so no SetObstacleBox call above reached it.
    EXPECT_EQ(world.crowd.GetObstacle(obstacle)->shape, kCrowdObstacleCapsule);
    // No refused destination left a request in the queue.
    EXPECT_EQ(world.crowd.GetPathQueueLength(), 0);
}

TEST(CrowdSlots, ReusedSlotsTakeANewGenerationThatWrapsToZero)
{
    CrowdWorld world;
    const Vector3f at(0.5f, 0, 0.5f);
    const CrowdHandle first = world.Add(at);
    world.crowd.RemoveAgent(first);
    const CrowdHandle second = world.Add(at);
    EXPECT_EQ(CrowdHandleIndex(second), CrowdHandleIndex(first));
    // A fresh slot starts at generation 1 and removing the agent raises it, so the first handle no
    // longer matches.
    EXPECT_EQ(CrowdHandleGeneration(second), 2);
    EXPECT_EQ(world.crowd.GetAgent(first), nullptr);
    EXPECT_NE(world.crowd.GetAgent(second), nullptr);
    CrowdHandle handle = second;
    // Generation 2 now; 65534 more removals bring it to 0.
    for (int i = 0; i < 65534; ++i)
    {
        world.crowd.RemoveAgent(handle);
        handle = world.Add(at);
    }
    EXPECT_EQ(CrowdHandleIndex(handle), CrowdHandleIndex(first));
    EXPECT_EQ(CrowdHandleGeneration(handle), 0);
    // Generation 0 is a valid one: the kind bits keep the handle from being zero, and the calls
    // below treat the agent like any other.
    EXPECT_NE(handle, 0u);
    ASSERT_NE(world.crowd.GetAgent(handle), nullptr);
    EXPECT_TRUE(world.crowd.SetAgentDestination(handle, Vector3f(6.5f, 0, 0.5f)));
    world.crowd.RemoveAgent(handle);
    // Counting goes on from 0 to 1, so the handles of a slot repeat after 65536 removals.
    EXPECT_EQ(CrowdHandleGeneration(world.Add(at)), 1);
}

TEST(CrowdSlots, GrowthDoublesKeepsHandlesAndQueuesTheNewSlotsInOrder)
{
    CrowdWorld world;
    std::vector<CrowdHandle> handles;
    for (int i = 0; i < 4; ++i)
        handles.push_back(world.Add(Vector3f(0.5f + i, 0, 0.5f)));
    EXPECT_EQ(world.crowd.GetCapacity(), 4);
    // A free list head equal to the capacity means that no slot is free.
    EXPECT_EQ(world.crowd.GetAgentFreeListHead(), 4);
    const CrowdHandle fifth = world.Add(Vector3f(5.5f, 0, 0.5f));
    EXPECT_EQ(world.crowd.GetCapacity(), 8);
    EXPECT_EQ(CrowdHandleIndex(fifth), 4u);
    // Handles hold an index, not an address, so those given out before the growth still find their
    // agents.
    for (size_t i = 0; i < handles.size(); ++i)
        ASSERT_NE(world.crowd.GetAgent(handles[i]), nullptr) << i;
    EXPECT_EQ(world.crowd.GetAgent(handles[2])->npos.x, 2.5f);
    // The rest of the new slots: 5 -> 6 -> 7 -> the end.
    int at = world.crowd.GetAgentFreeListHead();
    std::vector<int> chain;
    while (at < world.crowd.GetCapacity())
    {
        chain.push_back(at);
        // A free slot keeps the index of the next free one in neighbourCount. The field has its
        // usual meaning only while the slot is in use, and the capacity marks the end of the
        // chain.
        at = world.crowd.GetAgentAt(at).neighbourCount;
    }
    EXPECT_EQ(chain, (std::vector<int>{5, 6, 7}));

    // A crowd of no slots grows to one, then two.
    CrowdManager empty;
    // Doubling zero would stay at zero, so the first growth has to go to one. Agents and obstacles
    // grow each on their own.
    empty.Init(0);
    empty.InitQueries(&world.tiles.navMesh, &world.heights, 64);
    EXPECT_NE(empty.AddAgent(Vector3f(0.5f, 0, 0.5f), 0xFFFFFFFFu, -1, AgentParams()), 0u);
    EXPECT_EQ(empty.GetCapacity(), 1);
    EXPECT_NE(empty.AddObstacle(), 0u);
    EXPECT_EQ(empty.GetObstacleCapacity(), 1);
    EXPECT_NE(empty.AddObstacle(), 0u);
    EXPECT_EQ(empty.GetObstacleCapacity(), 2);
}

TEST(CrowdAgents, AddingNeedsANavMeshAPolygonInTheSearchBoxAndAFinitePoint)
{
    CrowdWorld world;
    struct Case
    {
        const char* name;
        Vector3f position;
        // The search box scales with the radius. At 0.1 it reaches 2 units to the side and misses
        // a point 2.1 away; at 0.2 it reaches 4 and finds it.
        float radius;
        bool added;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"on the row", Vector3f(2.5f, 0.3f, 0.5f), 0.1f, true},
        // Box half extents (20 r, 15 r, 20 r): 2 along x and z, 1.5 in y.
        {"1.9 beside the row", Vector3f(-1.9f, 0, 0.5f), 0.1f, true},
        {"2.1 beside the row", Vector3f(-2.1f, 0, 0.5f), 0.1f, false},
        {"1.6 above the row", Vector3f(0.5f, 1.6f, 0.5f), 0.1f, false},
        {"a wider agent reaches further", Vector3f(-2.1f, 0, 0.5f), 0.2f, true},
        {"not finite", Vector3f(inf, 0, 0.5f), 0.1f, false},
        {"not a number", Vector3f(std::nanf(""), 0, 0.5f), 0.1f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CrowdHandle handle = world.Add(c.position, AgentParams(c.radius));
        EXPECT_EQ(handle != 0, c.added);
        if (handle == 0)
            continue;
        const CrowdAgent& agent = world.Agent(handle);
        // Each added agent is removed at the end of its round, so later cases take a used slot,
        // and these checks also show that adding resets it.
        EXPECT_EQ(agent.state, kCrowdAgentIdle);
        EXPECT_EQ(agent.flags, kCrowdAgentInUse);
        // -1 stands for a distance not yet known. GetRemainingDistance turns it into 0 for
        // callers.
        EXPECT_EQ(agent.remainingDistance, -1.0f);
        EXPECT_EQ(agent.corridor.pathCount, 1);
        EXPECT_TRUE(agent.corridor.IsValid());
        // The point given may float above the mesh; the agent is put on the surface, and the
        // corridor and the requested destination start from that same point.
        EXPECT_EQ(agent.npos.y, 0.0f);
        EXPECT_EQ(agent.npos, agent.corridor.position);
        EXPECT_EQ(agent.requestedDestination, agent.npos);
        world.crowd.RemoveAgent(handle);
    }
}

TEST(CrowdAgents, FiltersAndCostsInvalidateOnlyWhatChanged)
{
    CrowdWorld world;
    const CrowdHandle h = world.Add(Vector3f(0.5f, 0, 0.5f));
    ASSERT_TRUE(world.crowd.SetAgentDestination(h, Vector3f(6.5f, 0, 0.5f)));
    world.ServeRequests();
    CrowdAgent& agent = world.Agent(h);
    // Quads 0 to 6, one polygon each.
    ASSERT_EQ(agent.corridor.pathCount, 7);
    // Version 0 marks a corridor that has to be checked again, so a served path must carry another
    // value.
    const uint32_t version = agent.corridor.navMeshVersion;
    ASSERT_NE(version, 0u);

    // Mask and type are the ones the agent already has, so the corridor stays valid. The same goes
    // for the cost of 1 below, the default.
    world.crowd.SetAgentFilter(h, 0xFFFFFFFFu, -1);
    EXPECT_EQ(agent.corridor.navMeshVersion, version);
    EXPECT_EQ(agent.state, kCrowdAgentWalking);
    world.crowd.SetAgentAreaCost(h, 3, 1.0f);
    EXPECT_EQ(agent.corridor.navMeshVersion, version);
    world.crowd.SetAgentAreaCost(h, 3, 2.0f);
    // A real change only marks the corridor. The path itself stays, as the count of 7 below shows,
    // so the agent has something to follow until a new one is found.
    EXPECT_EQ(agent.corridor.navMeshVersion, 0u);
    // Put back by hand; otherwise the 0 from the cost change would hide whether the filter call
    // does the same.
    agent.corridor.navMeshVersion = version;
    world.crowd.SetAgentFilter(h, 0x1u, -1);
    EXPECT_EQ(agent.corridor.navMeshVersion, 0u);
    EXPECT_EQ(agent.corridor.pathCount, 7);

    // A new agent type re-places the agent even with the same mask.
    world.crowd.SetAgentFilter(h, 0x1u, 0);
    EXPECT_EQ(world.crowd.GetAgentFilter(h)->agentTypeID, 0);
    EXPECT_EQ(agent.state, kCrowdAgentIdle);
    EXPECT_EQ(world.Path(h), world.Polys(0, 0));
    EXPECT_FALSE(agent.corridor.IsValid());
    EXPECT_EQ(agent.remainingDistance, -1.0f);
    // A type no surface has: no polygon, the path [0].
    world.crowd.SetAgentFilter(h, 0x1u, 7);
    // The path keeps one entry even without a polygon, with the reference 0.
    EXPECT_EQ(world.Path(h), std::vector<NavMeshPolyRef>{0});

    // Costs for all: the default filter and every agent whose cost differs.
    const CrowdHandle other = world.Add(Vector3f(1.5f, 0, 0.5f));
    // Longer than the 32 areas a filter has: the entries from 32 on are ignored.
    world.crowd.SetAgentAreaCosts(other, std::vector<float>(40, 4.0f).data(), 40);
    EXPECT_EQ(world.crowd.GetAgentFilter(other)->costPerArea[31], 4.0f);
    world.crowd.SetAreaCostForAll(5, 4.0f);
    world.crowd.SetAreaCostForAll(32, 9.0f);
    EXPECT_EQ(world.crowd.GetAreaCost(5), 4.0f);
    // Area 32 does not exist: setting it does nothing and reading it answers 1.
    EXPECT_EQ(world.crowd.GetAreaCost(32), 1.0f);
    EXPECT_EQ(world.crowd.GetAgentFilter(h)->costPerArea[5], 4.0f);
    // A new agent starts from the default filter.
    const CrowdHandle third = world.Add(Vector3f(2.5f, 0, 0.5f));
    EXPECT_EQ(world.crowd.GetAgentFilter(third)->costPerArea[5], 4.0f);
    // The costs set for `other` alone do not reach the default filter.
    EXPECT_EQ(world.crowd.GetAgentFilter(third)->costPerArea[4], 1.0f);
}

TEST(CrowdAgents, PointsAndVelocitiesThatAreNotFiniteAreRefused)
{
    CrowdWorld world;
    const CrowdHandle h = world.Add(Vector3f(0.5f, 0, 0.5f));
    CrowdAgent& agent = world.Agent(h);
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // One bad component at a time, each on a different axis, so no axis can go unchecked.
    for (const Vector3f& bad : {Vector3f(nan, 0, 0), Vector3f(0, inf, 0), Vector3f(0, 0, -inf)})
    {
        const CrowdAgent before = agent;
        EXPECT_FALSE(world.crowd.SetAgentDestination(h, bad));
        EXPECT_FALSE(world.crowd.SetAgentPosition(h, bad));
        EXPECT_FALSE(world.crowd.MoveAgent(h, bad));
        EXPECT_EQ(world.crowd.GetPathQueueLength(), 0);
        EXPECT_EQ(agent.flags, before.flags);
        EXPECT_EQ(agent.npos, before.npos);
        EXPECT_EQ(agent.requestedDestination, before.requestedDestination);
        // A good velocity goes in first, to show what a bad one does: it is not ignored like a bad
        // point but stops the agent.
        world.crowd.SetAgentVelocity(h, Vector3f(1, 2, 3));
        world.crowd.SetAgentVelocity(h, bad);
        EXPECT_EQ(agent.vel, kZero);
    }
    // Huge but finite values are searched and find nothing.
    EXPECT_FALSE(world.crowd.SetAgentDestination(h, Vector3f(3e38f, 0, -3e38f)));
    // Costs that are not finite would keep a search from ending: the old
    // cost stays.
    world.crowd.SetAgentAreaCost(h, 0, nan);
    world.crowd.SetAreaCostForAll(1, inf);
    // Entries are judged one by one: area 0 takes the 2, while area 1 refuses its value and keeps
    // 1.
    const float costs[2] = {2.0f, nan};
    world.crowd.SetAgentAreaCosts(h, costs, 2);
    EXPECT_EQ(world.crowd.GetAgentFilter(h)->costPerArea[0], 2.0f);
    EXPECT_EQ(world.crowd.GetAgentFilter(h)->costPerArea[1], 1.0f);
    EXPECT_EQ(world.crowd.GetAreaCost(1), 1.0f);
    // After all the refused input the agent still plans a normal path.
    ASSERT_TRUE(world.crowd.SetAgentDestination(h, Vector3f(5.5f, 0, 0.5f)));
    world.ServeRequests(2);
    EXPECT_EQ(world.Path(h), world.Polys(0, 5));
}

TEST(CrowdAgents, ReadBacksFollowTheAgentsState)
{
    CrowdWorld world;
    const CrowdHandle h = world.Add(Vector3f(0.5f, 0, 0.5f));
    EXPECT_EQ(world.crowd.GetAgentSurfaceUp(h), Vector3f(0, 1, 0));
    EXPECT_FALSE(world.crowd.AgentHasPath(h));
    // The field holds -1 for an idle agent, but the call answers 0.
    EXPECT_EQ(world.crowd.GetRemainingDistance(h), 0.0f);
    ASSERT_TRUE(world.crowd.SetAgentDestination(h, Vector3f(6.5f, 0.2f, 0.5f)));
    // Pending: the projected destination, not the corridor target.
    EXPECT_EQ(world.crowd.GetAgentDestination(h), Vector3f(6.5f, 0, 0.5f));
    EXPECT_EQ(world.Agent(h).corridor.target, Vector3f(0.5f, 0, 0.5f));
    world.ServeRequests();
    EXPECT_TRUE(world.crowd.AgentHasPath(h));
    EXPECT_FLOAT_EQ(world.crowd.GetRemainingDistance(h), 6.0f);
    // The row is straight, so no corner comes before the goal and the agent steers right at it.
    EXPECT_EQ(world.crowd.GetAgentSteeringTarget(h), Vector3f(6.5f, 0, 0.5f));
    world.crowd.SetAgentStopped(h, true);
    EXPECT_TRUE(world.crowd.IsAgentStopped(h));

    // Moving keeps the corridor, setting the position of an idle agent
    // re-places it.
    EXPECT_FALSE(world.crowd.MoveAgent(h, Vector3f(2.5f, 0, 0.5f))); // no height surface
    // The agent has moved although the call answered false: without a height surface the result
    // does not tell whether it moved. The corridor drops quads 0 and 1 from its front and keeps
    // the goal.
    EXPECT_EQ(world.Agent(h).npos, Vector3f(2.5f, 0, 0.5f));
    EXPECT_EQ(world.Path(h), world.Polys(2, 6));
    world.crowd.ResetAgentPath(h);
    // Resetting the path lifts the stop as well.
    EXPECT_FALSE(world.crowd.IsAgentStopped(h));
    EXPECT_TRUE(world.crowd.SetAgentPosition(h, Vector3f(4.5f, 0, 0.5f)));
    // Unlike the move above, this starts a new corridor of one polygon at the new place.
    EXPECT_EQ(world.Path(h), world.Polys(4, 4));
    EXPECT_EQ(world.Agent(h).npos, Vector3f(4.5f, 0, 0.5f));
}

TEST(CrowdObstacles, WorldHalfExtentsEncloseTheRotatedShape)
{
    CrowdManager crowd;
    crowd.Init(0);
    const CrowdHandle h = crowd.AddObstacle();
    ASSERT_EQ(CrowdHandleKind(h), kCrowdObstacleHandle);
    EXPECT_EQ(crowd.GetObstacle(h)->shape, kCrowdObstacleCapsule);
    // A new obstacle has no size until a shape is set.
    EXPECT_EQ(crowd.GetObstacle(h)->worldHalfExtents, kZero);
    const float s = std::sqrt(0.5f);
    struct Case
    {
        const char* name;
        bool box;
        // The shape's own axes in world space. A capsule stands along ay; a box adds up the share
        // of each axis.
        Vector3f extents, ax, ay, az, expected;
    };
    // A capsule's radius is the larger of extents x and z, so 0.3 has no effect in the first case.
    // Its half height counts along ay and is at least the radius: 0.5 against 1 leaves a ball of
    // radius 1. For the turned box, x gets s from the first axis and 3 s from the third, 4 s or
    // about 2.83 in all.
    const Case cases[] = {
        {"upright capsule", false, Vector3f(0.5f, 2, 0.3f), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1),
         Vector3f(0.5f, 2, 0.5f)},
        {"capsule on its side", false, Vector3f(0.5f, 2, 0.5f), Vector3f(0, 1, 0), Vector3f(-1, 0, 0),
         Vector3f(0, 0, 1), Vector3f(2, 0.5f, 0.5f)},
        {"capsule shorter than wide", false, Vector3f(1, 0.5f, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
         Vector3f(0, 0, 1), Vector3f(1, 1, 1)},
        {"box turned 45 degrees about y", true, Vector3f(1, 2, 3), Vector3f(s, 0, -s), Vector3f(0, 1, 0),
         Vector3f(s, 0, s), Vector3f(4 * s, 2, 4 * s)},
    };
    // One obstacle goes through all the cases, so each call has to replace the shape and extents
    // set before it.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.box)
            crowd.SetObstacleBox(h, c.extents, c.ax, c.ay, c.az);
        else
            crowd.SetObstacleCapsule(h, c.extents, c.ax, c.ay, c.az);
        const CrowdObstacle& o = *crowd.GetObstacle(h);
        EXPECT_EQ(o.shape, c.box ? kCrowdObstacleBox : kCrowdObstacleCapsule);
        EXPECT_NEAR(o.worldHalfExtents.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(o.worldHalfExtents.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(o.worldHalfExtents.z, c.expected.z, 1e-5f);
    }
    // The velocity alone is replaced by zero; the position in the same call is still taken.
    crowd.SetObstacleTransform(h, Vector3f(1, 2, 3), Vector3f(std::nanf(""), 0, 0));
    EXPECT_EQ(crowd.GetObstacle(h)->position, Vector3f(1, 2, 3));
    EXPECT_EQ(crowd.GetObstacle(h)->velocity, kZero);
    crowd.RemoveObstacle(h);
    EXPECT_EQ(crowd.GetObstacle(h), nullptr);
    EXPECT_EQ(crowd.GetObstacleCount(), 0);
    // Obstacle slots follow the same rule as agent slots: the index is used again and the
    // generation rises.
    const CrowdHandle again = crowd.AddObstacle();
    EXPECT_EQ(CrowdHandleIndex(again), CrowdHandleIndex(h));
    EXPECT_EQ(CrowdHandleGeneration(again), 2);
}
