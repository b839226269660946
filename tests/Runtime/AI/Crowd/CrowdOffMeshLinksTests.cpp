/*
 * Checks how crowd agents take, cross and leave an off-mesh link, on a five-quad row whose middle
 * quad is missing, so that the path has to use the link. Walker gives an agent that path and then
 * sets it down short of the link; Simulate or TraverseOffMeshLinks carries it on. The checks
 * compare the agent, its AgentLinkState and the crowd's occupied links. References to agents and
 * link states are bound once and read again after later calls, so they show live values.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/AI/Crowd/CrowdTestSupport.h"
#include "Runtime/AI/NavGeometry.h"

using namespace orvex;

namespace
{
// Quads 0, 1 | gap | 3, 4 (polygons 0, 1, 2, 3) and a link from the middle
// of quad 1 to the middle of quad 3.
struct LinkedWorld : CrowdWorld
{
    NavMeshPolyRef link = 0;
    LinkedWorld() : CrowdWorld(Gapped())
    {
        OffMeshLinkParams params;
        params.startPoint = Vector3f(1.5f, 0, 0.5f);
        params.endPoint = Vector3f(3.5f, 0, 0.5f);
        link = tiles.navMesh.AddOffMeshLink(params, 0.5f, 1.0f);
    }
    static NavMeshTileFixture Gapped()
    {
        NavMeshTileFixture row = Row(5);
        row.hole = [](int i, int) { return i == 2; };
        return row;
    }
    // An agent with a path over the link, standing `before` short of it.
    CrowdHandle Walker(float before, uint8_t flags = kCrowdUpdateAutoTraverseOffMeshLinks)
    {
        const CrowdHandle h = Add(Vector3f(0.5f, 0, 0.5f), AgentParams(0.1f, flags));
        EXPECT_TRUE(crowd.SetAgentDestination(h, Vector3f(4.5f, 0, 0.5f)));
        ServeRequests();
        EXPECT_EQ(Path(h), (std::vector<NavMeshPolyRef>{base | 0, base | 1, link, base | 2, base | 3}));
        // Moved only after the whole path is served, so the agent arrives with the link still
        // ahead in its corridor; before = 0.2 puts it at x = 1.3.
        crowd.MoveAgent(h, Vector3f(1.5f - before, 0, 0.5f));
        return h;
    }
};
} // namespace

TEST(CrowdOffMeshLinks, OneAgentAtATimeTakesALink)
{
    LinkedWorld world;
    ASSERT_NE(world.link, 0u);
    const CrowdHandle first = world.Walker(0.2f, 0);
    // This agent stands nearer to the link, 0.15 against 0.2, and still has to wait, so distance
    // does not decide who goes first.
    const CrowdHandle second = world.Walker(0.15f, 0);
    world.crowd.Simulate(0.1f);
    const CrowdAgent& a = world.Agent(first);
    const CrowdAgent& b = world.Agent(second);
    EXPECT_EQ(a.state, kCrowdAgentOnLink);
    EXPECT_EQ(b.state, kCrowdAgentWaitingAtLink);
    EXPECT_TRUE(world.crowd.IsLinkOccupied(world.link));
    const AgentLinkState& link = *world.crowd.GetAgentLinkState(first);
    EXPECT_EQ(link.linkRef, world.link);
    EXPECT_EQ(link.startPosition, Vector3f(1.3f, 0, 0.5f));
    EXPECT_EQ(link.linkStart, Vector3f(1.5f, 0, 0.5f));
    EXPECT_EQ(link.linkEnd, Vector3f(3.5f, 0, 0.5f));
    EXPECT_FLOAT_EQ(link.linkLength, 2.0f);
    // Taking the link already moves the corridor to the far side, although the agent still stands
    // at x = 1.3.
    EXPECT_EQ(world.Path(first), world.Polys(2, 3));
    EXPECT_EQ(world.crowd.GetAgentSteeringTarget(first), Vector3f(3.5f, 0, 0.5f));
    EXPECT_TRUE(world.crowd.AgentHasPath(first));
    EXPECT_EQ(world.crowd.GetRemainingDistance(first), std::numeric_limits<float>::infinity());
    // Without automatic traversal the agent stays where it took the link.
    world.crowd.Simulate(0.1f);
    EXPECT_EQ(a.npos, Vector3f(1.3f, 0, 0.5f));
    EXPECT_EQ(b.state, kCrowdAgentWaitingAtLink);

    // Completing puts the agent at the link's end in the same call; the
    // waiting agent takes the link the next frame.
    world.crowd.CompleteOffMeshLink(first);
    EXPECT_EQ(a.npos, Vector3f(3.5f, 0, 0.5f));
    EXPECT_EQ(a.state, kCrowdAgentWalking);
    EXPECT_EQ(world.crowd.GetAgentLinkState(first)->linkRef, 0u);
    EXPECT_FALSE(world.crowd.IsLinkOccupied(world.link));
    world.crowd.Simulate(0.1f);
    EXPECT_EQ(b.state, kCrowdAgentOnLink);
    EXPECT_EQ(world.crowd.GetOccupiedLinkCount(), 1);
    // The frame rebuilds the set from the agents: a removed agent frees it.
    world.crowd.RemoveAgent(second);
    world.crowd.Simulate(0.1f);
    EXPECT_FALSE(world.crowd.IsLinkOccupied(world.link));
}

TEST(CrowdOffMeshLinks, TraversalFollowsTheApproachThenTheLink)
{
    LinkedWorld world;
    const CrowdHandle h = world.Walker(0.2f);
    CrowdAgent& agent = world.Agent(h);
    world.crowd.RebuildActiveLists();
    world.crowd.Simulate(0.1f); // takes the link, then the first step
    ASSERT_EQ(agent.state, kCrowdAgentOnLink);
    const AgentLinkState& link = *world.crowd.GetAgentLinkState(h);
    // Speed 1: progress 2 x 1 x 0.1; approach min(0.15 x 2, 2.25 x 0.1).
    const float approach = 0.225f;
    EXPECT_FLOAT_EQ(link.progress, 0.2f);
    EXPECT_NEAR(agent.npos.x, 1.3f + 0.2f * (0.2f / approach), 1e-5f);
    EXPECT_EQ(agent.vel, Vector3f(1, 0, 0));
    EXPECT_EQ(agent.nvel, agent.vel);
    world.crowd.TraverseOffMeshLinks(0.1f);
    EXPECT_NEAR(agent.npos.x, 1.5f + 2.0f * (0.4f - approach) / (2.0f - approach), 1e-5f);
    // Stopped: no progress.
    world.crowd.SetAgentStopped(h, true);
    world.crowd.TraverseOffMeshLinks(0.1f);
    EXPECT_FLOAT_EQ(link.progress, 0.4f);
    world.crowd.SetAgentStopped(h, false);
    // From 0.4 to the link's length of 2.0 takes eight steps of 0.2, or one more with rounding;
    // the bound of ten keeps a traversal that never ends from hanging the test.
    for (int frame = 0; frame < 10 && agent.state == kCrowdAgentOnLink; ++frame)
        world.crowd.TraverseOffMeshLinks(0.1f);
    EXPECT_EQ(agent.state, kCrowdAgentWalking);
    EXPECT_EQ(link.linkRef, 0u);
    EXPECT_EQ(agent.npos, agent.corridor.position);
    EXPECT_NEAR(agent.npos.x, 1.5f + 2.0f * (2.0f - approach) / (2.0f - approach), 0.2f);
    EXPECT_FALSE(world.crowd.IsLinkOccupied(world.link));
}

TEST(CrowdOffMeshLinks, ALinkOfLengthZeroEndsInItsFirstFrame)
{
    LinkedWorld world;
    const CrowdHandle h = world.Add(Vector3f(3.5f, 0, 0.5f), AgentParams(0.1f, kCrowdUpdateAutoTraverseOffMeshLinks));
    world.crowd.SetAgentLinkRef(h, world.link);
    AgentLinkState& link = *world.crowd.GetAgentLinkState(h);
    // The link state is filled in by hand because the world's own link is two units long.
    link.startPosition = link.linkStart = link.linkEnd = Vector3f(3.5f, 0, 0.5f);
    link.linkLength = 0.0f;
    world.Agent(h).state = kCrowdAgentOnLink;
    world.crowd.RebuildActiveLists();
    EXPECT_TRUE(world.crowd.IsLinkOccupied(world.link));
    world.crowd.TraverseOffMeshLinks(0.1f);
    EXPECT_EQ(link.linkRef, 0u);
    EXPECT_EQ(world.Agent(h).state, kCrowdAgentWalking);
    // A division by the zero length would leave NaN here, which compares unequal to zero.
    EXPECT_EQ(world.Agent(h).vel, Vector3f(0, 0, 0));
    EXPECT_FALSE(world.crowd.IsLinkOccupied(world.link));
}
