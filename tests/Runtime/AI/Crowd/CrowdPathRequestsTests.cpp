/*
 * Follows a path request from SetAgentDestination through the crowd's queue and its single search
 * slot into the agent's corridor. UpdatePathRequests spends a budget of search iterations per
 * frame; a budget of 0 holds a search open, so that a test can change, reset or remove the agent
 * in the middle of it, and 100 then lets it finish. The first test drives a PathRequestSlot
 * directly, and the last hands over finished paths with SetAgentPath, which needs no search.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/AI/Crowd/CrowdAgentPasses.h"
#include "Runtime/AI/Crowd/CrowdTestSupport.h"

using namespace orvex;

namespace
{
typedef std::vector<NavMeshPolyRef> Refs;
} // namespace

TEST(PathRequestSlot, IdsWrapToOneAndAFinishedSearchWaitsThreeUpdates)
{
    CrowdWorld world;
    PathRequestSlot slot;
    ASSERT_TRUE(slot.Init(&world.tiles.navMesh, 64));
    const QueryFilter filter;
    const NavMeshPolyRef b = world.base;
    // Starts at the largest id so that the next one has to wrap. It must come out as 1, because 0
    // stands for a refused request and for an empty slot.
    slot.SetNextRequestIdForTest(0xFFFFFFFFu);
    const uint32_t id = slot.Request(b | 0, b | 3, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), filter);
    EXPECT_EQ(id, 0xFFFFFFFFu);
    // The slot holds one request at a time: a second one while it is busy gets 0 and leaves the
    // first untouched.
    EXPECT_EQ(slot.Request(b | 0, b | 3, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), filter), 0u);
    int used = 0;
    slot.Update(100, used);
    EXPECT_GT(used, 0);
    // Masked, since a navmesh status can carry detail bits beside the success bit.
    EXPECT_EQ(slot.GetStatus() & kNavMeshSuccess, kNavMeshSuccess);
    EXPECT_EQ(slot.GetResultCount(), 4);
    // The id is still there before the first, second and third idle update, and the third one
    // drops it. A caller that has not fetched its result by then has lost it, as the failing
    // GetResult below shows.
    for (int idle = 1; idle <= 3; ++idle)
    {
        EXPECT_EQ(slot.GetRequestId(), id) << idle;
        slot.Update(100, used);
        EXPECT_EQ(used, 0);
    }
    EXPECT_EQ(slot.GetRequestId(), 0u);
    NavMeshPolyRef out[8];
    int count = 0;
    Vector3f end;
    uint32_t version = 0;
    EXPECT_TRUE(NavMeshStatusFailed(slot.GetResult(id, out, count, end, version, 8)));
    const uint32_t next = slot.Request(b | 0, b | 1, Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 0.5f), filter);
    EXPECT_EQ(next, 1u);
    slot.Update(100, used);
    // Asking with a wrong id fails but does not use up the result: the call after it still gets
    // the path.
    EXPECT_TRUE(NavMeshStatusFailed(slot.GetResult(next + 1, out, count, end, version, 8)));
    // The path from polygon 0 to 1 has two entries and the buffer takes one. That still counts as
    // success, and the end point is the requested one, not the end of the cut path.
    EXPECT_FALSE(NavMeshStatusFailed(slot.GetResult(next, out, count, end, version, 1)));
    EXPECT_EQ(count, 1); // cut at the buffer
    EXPECT_EQ(end, Vector3f(1.5f, 0, 0.5f));
    EXPECT_EQ(version, world.tiles.navMesh.GetChangeCounter());
    // Fetching the result frees the slot at once, without the three idle updates.
    EXPECT_EQ(slot.GetRequestId(), 0u);
}

TEST(CrowdPathRequests, ABudgetOfZeroStartsTheSearchButNeverAdvancesIt)
{
    CrowdWorld world;
    const CrowdHandle h = world.Add(Vector3f(0.5f, 0, 0.5f));
    ASSERT_TRUE(world.crowd.SetAgentDestination(h, Vector3f(6.5f, 0, 0.5f)));
    CrowdAgent& agent = world.Agent(h);
    EXPECT_EQ(agent.targetState, kCrowdTargetQueued);
    // The agent counts as walking from the moment of the request, before it has a path to follow.
    EXPECT_EQ(agent.state, kCrowdAgentWalking);
    EXPECT_EQ(world.crowd.GetPathQueueLength(), 1);
    world.crowd.SetPathfindingIterationsPerFrame(0);
    for (int frame = 0; frame < 3; ++frame)
        world.crowd.UpdatePathRequests();
    EXPECT_EQ(agent.targetState, kCrowdTargetSearching);
    EXPECT_EQ(world.crowd.GetPathRequestSlot().GetStatus(), kNavMeshInProgress);
    // While the search is open the corridor stays valid with just the agent's own polygon.
    EXPECT_EQ(world.Path(h), world.Polys(0, 0));
    EXPECT_TRUE(agent.corridor.IsValid());
    world.crowd.SetPathfindingIterationsPerFrame(100);
    world.crowd.UpdatePathRequests();
    EXPECT_EQ(world.Path(h), world.Polys(0, 6));
    EXPECT_EQ(agent.corridor.target, Vector3f(6.5f, 0, 0.5f));
    EXPECT_EQ(agent.targetState, kCrowdTargetNone);
    EXPECT_EQ(agent.flags & kCrowdAgentRequestPending, 0);
    EXPECT_EQ(world.crowd.GetPathQueueLength(), 0);
    EXPECT_EQ(world.crowd.GetPathRequestId(), 0u);
    EXPECT_TRUE(agent.corridor.IsCurrent());

    // A destination on the last polygon moves the target without a search.
    agent.remainingDistance = 3.0f;
    ASSERT_TRUE(world.crowd.SetAgentDestination(h, Vector3f(6.2f, 0, 0.3f)));
    EXPECT_EQ(world.crowd.GetPathQueueLength(), 0);
    EXPECT_EQ(agent.corridor.target, Vector3f(6.2f, 0, 0.3f));
    EXPECT_EQ(agent.remainingDistance, -1.0f);
    EXPECT_EQ(agent.targetRef, world.base | 6);
}

TEST(CrowdPathRequests, ChangesWhileQueuedReplaceOnlyTheTargetPolygon)
{
    CrowdWorld world;
    const CrowdHandle h = world.Add(Vector3f(0.5f, 0, 0.5f));
    ASSERT_TRUE(world.crowd.SetAgentDestination(h, Vector3f(6.5f, 0, 0.5f)));
    // The second call changes the target of the waiting entry instead of adding another.
    // GetAgentDestination keeps reporting the first destination, x = 6.5, while the path that is
    // served ends at x = 3.5.
    ASSERT_TRUE(world.crowd.SetAgentDestination(h, Vector3f(3.5f, 0, 0.5f)));
    CrowdAgent& agent = world.Agent(h);
    EXPECT_EQ(world.crowd.GetPathQueueLength(), 1);
    EXPECT_EQ(agent.targetRef, world.base | 3);
    EXPECT_EQ(world.crowd.GetAgentDestination(h), Vector3f(6.5f, 0, 0.5f));
    world.crowd.UpdatePathRequests();
    EXPECT_EQ(world.Path(h), world.Polys(0, 3));
    EXPECT_EQ(agent.corridor.target, Vector3f(3.5f, 0, 0.5f));

    // A change while searched re-queues the agent at the end.
    const CrowdHandle other = world.Add(Vector3f(1.5f, 0, 0.5f));
    world.crowd.SetPathfindingIterationsPerFrame(0);
    ASSERT_TRUE(world.crowd.SetAgentDestination(h, Vector3f(7.5f, 0, 0.5f)));
    world.crowd.UpdatePathRequests();
    ASSERT_EQ(agent.targetState, kCrowdTargetSearching);
    ASSERT_TRUE(world.crowd.SetAgentDestination(other, Vector3f(5.5f, 0, 0.5f)));
    // x = 7.5 and x = 7.6 both lie on polygon 7, so the running search still fits and goes on. The
    // next call asks for polygon 2, which drops the search and puts the agent behind the other
    // one.
    ASSERT_TRUE(world.crowd.SetAgentDestination(h, Vector3f(7.6f, 0, 0.5f)));
    EXPECT_EQ(agent.targetState, kCrowdTargetSearching); // the same polygon
    ASSERT_TRUE(world.crowd.SetAgentDestination(h, Vector3f(2.5f, 0, 0.5f)));
    EXPECT_EQ(agent.targetState, kCrowdTargetQueued);
    EXPECT_EQ(world.crowd.GetPathRequestId(), 0u);
    ASSERT_EQ(world.crowd.GetPathQueueLength(), 2);
    EXPECT_EQ(world.crowd.GetPathQueueEntry(0), int(CrowdHandleIndex(other)));
    EXPECT_EQ(world.crowd.GetPathQueueEntry(1), int(CrowdHandleIndex(h)));
    world.crowd.SetPathfindingIterationsPerFrame(100);
    world.ServeRequests();
    EXPECT_EQ(world.Path(other), world.Polys(1, 5));
    // This agent still held the corridor 0 to 3 when it asked again, so only the end of its new
    // path is compared.
    EXPECT_EQ(world.Path(h).back(), world.base | 2);
}

TEST(CrowdPathRequests, StaleAndOutOfNodeResultsCarryVersionZero)
{
    {
        // Two search nodes cannot reach six polygons away.
        CrowdWorld world(Row(8), 2);
        const CrowdHandle h = world.Add(Vector3f(0.5f, 0, 0.5f));
        ASSERT_TRUE(world.crowd.SetAgentDestination(h, Vector3f(6.5f, 0, 0.5f)));
        world.ServeRequests();
        const PathCorridor& corridor = world.Agent(h).corridor;
        // Version 0 does not count as current, so the agent can walk this partial path while a
        // later repath check still sees it as stale.
        EXPECT_EQ(corridor.navMeshVersion, 0u);
        EXPECT_FALSE(corridor.IsCurrent());
        EXPECT_TRUE(corridor.IsPartial());
    }
    CrowdWorld world;
    const CrowdHandle h = world.Add(Vector3f(0.5f, 0, 0.5f));
    ASSERT_TRUE(world.crowd.SetAgentDestination(h, Vector3f(6.5f, 0, 0.5f)));
    world.crowd.SetPathfindingIterationsPerFrame(0);
    world.crowd.UpdatePathRequests();
    // Invalidating during the search does not cancel it. The path found is still used, but it is
    // stamped with version 0 because it may rest on outdated polygons.
    world.crowd.InvalidateAgentPath(h);
    world.crowd.SetPathfindingIterationsPerFrame(100);
    world.crowd.UpdatePathRequests();
    EXPECT_EQ(world.Path(h), world.Polys(0, 6));
    EXPECT_EQ(world.Agent(h).corridor.navMeshVersion, 0u);
}

TEST(CrowdPathRequests, ResetsDropRequestsAndAResultMustJoinTheCorridor)
{
    CrowdWorld world;
    const CrowdHandle h = world.Add(Vector3f(0.5f, 0, 0.5f));
    CrowdAgent& agent = world.Agent(h);
    ASSERT_TRUE(world.crowd.SetAgentDestination(h, Vector3f(6.5f, 0, 0.5f)));
    // Stopped first, so that the exact comparison of the flags below shows that the reset clears
    // this flag along with the pending request.
    world.crowd.SetAgentStopped(h, true);
    world.crowd.ResetAgentPath(h);
    EXPECT_EQ(agent.flags, kCrowdAgentInUse);
    EXPECT_EQ(agent.state, kCrowdAgentIdle);
    EXPECT_EQ(agent.requestedDestination, agent.npos);
    // The queue is checked only after an update, which has to pass over the entry of an agent that
    // no longer wants a path.
    world.crowd.UpdatePathRequests();
    EXPECT_EQ(world.crowd.GetPathQueueLength(), 0);
    EXPECT_EQ(agent.targetState, kCrowdTargetNone);
    EXPECT_EQ(world.Path(h), world.Polys(0, 0));

    // A destination right after a reset, in the same frame, is still served.
    ASSERT_TRUE(world.crowd.SetAgentDestination(h, Vector3f(4.5f, 0, 0.5f)));
    // The reset drops the request for x = 4.5, and the one for x = 5.5 must not be lost with it;
    // the path ends at polygon 5.
    world.crowd.ResetAgentPath(h);
    ASSERT_TRUE(world.crowd.SetAgentDestination(h, Vector3f(5.5f, 0, 0.5f)));
    world.ServeRequests();
    EXPECT_EQ(world.Path(h), world.Polys(0, 5));

    // The corridor's end moved away while searched: the result is dropped.
    world.crowd.ResetAgentPath(h);
    ASSERT_TRUE(world.crowd.SetAgentDestination(h, Vector3f(7.5f, 0, 0.5f)));
    world.crowd.SetPathfindingIterationsPerFrame(0);
    world.crowd.UpdatePathRequests();
    // The search began from polygon 0, but the corridor now ends at polygon 3, so the result has
    // nothing to attach to. The corridor is left alone and the request ends without another try.
    agent.corridor.Reset(world.base | 3, Vector3f(3.5f, 0, 0.5f));
    world.crowd.SetPathfindingIterationsPerFrame(100);
    world.crowd.UpdatePathRequests();
    EXPECT_EQ(world.Path(h), world.Polys(3, 3));
    EXPECT_EQ(agent.targetState, kCrowdTargetNone);
    EXPECT_EQ(world.crowd.GetPathQueueLength(), 0);
}

TEST(CrowdPathRequests, RemovingTheSearchedAgentServesTheNextOne)
{
    CrowdWorld world;
    const CrowdHandle first = world.Add(Vector3f(0.5f, 0, 0.5f));
    const CrowdHandle second = world.Add(Vector3f(1.5f, 0, 0.5f));
    ASSERT_TRUE(world.crowd.SetAgentDestination(first, Vector3f(6.5f, 0, 0.5f)));
    ASSERT_TRUE(world.crowd.SetAgentDestination(second, Vector3f(5.5f, 0, 0.5f)));
    world.crowd.SetPathfindingIterationsPerFrame(0);
    world.crowd.UpdatePathRequests();
    ASSERT_NE(world.crowd.GetPathRequestId(), 0u);
    world.crowd.RemoveAgent(first);
    // The crowd's id and the slot's own id must both be cleared; a slot that kept the removed
    // agent's search would block the agent still waiting.
    EXPECT_EQ(world.crowd.GetPathRequestId(), 0u);
    EXPECT_EQ(world.crowd.GetPathRequestSlot().GetRequestId(), 0u);
    ASSERT_EQ(world.crowd.GetPathQueueLength(), 1);
    world.crowd.SetPathfindingIterationsPerFrame(100);
    world.crowd.UpdatePathRequests();
    EXPECT_EQ(world.Path(second), world.Polys(1, 5));
    EXPECT_EQ(world.crowd.GetPathQueueLength(), 0);
    // A finished search lets the next agent start in the same frame.
    const CrowdHandle third = world.Add(Vector3f(7.5f, 0, 0.5f));
    ASSERT_TRUE(world.crowd.SetAgentDestination(second, Vector3f(0.5f, 0, 0.5f)));
    ASSERT_TRUE(world.crowd.SetAgentDestination(third, Vector3f(2.5f, 0, 0.5f)));
    world.crowd.UpdatePathRequests();
    EXPECT_EQ(world.crowd.GetPathQueueLength(), 0);
    // Polys counts down when first is greater than last: 7, 6, 5, 4, 3, 2.
    EXPECT_EQ(world.Path(third), world.Polys(7, 2));
}

TEST(CrowdPathRequests, SetPathsAreTakenFromTheAgentsPolygonOrRefused)
{
    CrowdWorld world;
    const NavMeshPolyRef b = world.base;
    // One path offered to an agent on polygon 2. When taken is false the corridor must fall back
    // to that polygon alone and lose its valid flag.
    struct Case
    {
        const char* name;
        Refs path;
        uint32_t mask;
        bool taken;
        Refs expected;
    };
    // Polygons before the agent's are cut off: 0 to 5 becomes 2 to 5. A path that starts ahead is
    // joined by walking back to the agent: from 4 the move visits 3 and 2, which go in front of 4
    // to 6 and give 2 to 6.
    const Case cases[] = {
        {"from the agent's polygon", world.Polys(2, 5), 0xFFFFFFFFu, true, world.Polys(2, 5)},
        {"with polygons behind the agent", world.Polys(0, 5), 0xFFFFFFFFu, true, world.Polys(2, 5)},
        {"a refused polygon", world.Polys(2, 5), 0x2u, false, world.Polys(2, 2)},
        {"empty", {}, 0xFFFFFFFFu, false, world.Polys(2, 2)},
        {"not through the agent's polygon, reached by moving", world.Polys(1, 5), 0xFFFFFFFFu, true, world.Polys(2, 5)},
        {"not through the agent's polygon, joined by the move back", world.Polys(4, 6), 0xFFFFFFFFu, true,
         world.Polys(2, 6)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CrowdHandle h = world.Add(Vector3f(2.5f, 0, 0.5f));
        world.crowd.SetAgentFilter(h, c.mask, -1);
        const Vector3f end(5.5f, 0, 0.5f);
        // The start position is the middle of the path's first polygon. References are base |
        // index, so subtracting the base gives the index: polygon 4 starts at x = 4.5.
        world.crowd.SetAgentPath(h, Vector3f(c.path.empty() ? 0.5f : float(c.path[0] - b) + 0.5f, 0, 0.5f), end,
                                 c.path.data(), int(c.path.size()), false);
        const CrowdAgent& agent = world.Agent(h);
        EXPECT_EQ(world.Path(h), c.expected);
        EXPECT_EQ(agent.corridor.IsValid(), c.taken);
        EXPECT_EQ(agent.state, c.taken ? kCrowdAgentWalking : kCrowdAgentIdle);
        EXPECT_EQ(agent.remainingDistance, -1.0f);
        if (c.taken)
        {
            EXPECT_EQ(agent.requestedDestination, end);
            EXPECT_EQ(agent.corridor.target, end);
            // The corners are ready in the same call, so the agent can be steered without waiting
            // for another frame.
            EXPECT_GT(agent.cornerCount, 0);
        }
        // The crowd has four slots and the table has six cases, so the slot has to be freed after
        // each one.
        world.crowd.RemoveAgent(h);
    }
}
