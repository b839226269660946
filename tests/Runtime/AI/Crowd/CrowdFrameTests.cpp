/*
 * Tests the passes of a crowd frame one at a time, by calling them directly instead of simulating:
 * the proximity grid, neighbour collection, local walls, steering, avoidance, integration and
 * collisions. Most tests fill an AgentTable by hand, where Fill enters the agents in the grid for
 * neighbour collection and Snap copies the state that steering and avoidance read about others.
 * Both have to be called after the positions and velocities are set. Tests that need real polygons
 * use a CrowdWorld, with FirstSlot wrapping its first agent as a slice.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/AI/Crowd/CrowdFrame.h"
#include "Runtime/AI/Crowd/CrowdTestSupport.h"
#include "Runtime/AI/Crowd/ObstacleAvoidance.h"
#include "Runtime/AI/Crowd/ProximityGrid.h"
#include "tests/Runtime/AI/AITestSupport.h"

using namespace orvex;

namespace
{
Vector3f kZeroVel()
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}

// Keeps the order in which the grid returns the handles, since the tests compare it. `max` must
// not exceed the 64 entries of the buffer.
std::vector<uint64_t> GridQuery(const ProximityGrid& grid, float x0, float z0, float x1, float z1, int max = 16)
{
    uint64_t out[64];
    const int n = grid.QueryItems(x0, z0, x1, z1, out, max);
    return std::vector<uint64_t>(out, out + n);
}

// The crowd's first slot (holding h) as a slice of one, with the context
// its passes read.
struct FirstSlot
{
    // The slice points at this member, so a copied FirstSlot would still refer to the original's
    // index.
    int32_t index = 0;
    CrowdSlice slice;
    CrowdFrameContext context;

    FirstSlot(CrowdWorld& world, CrowdHandle h)
    {
        world.crowd.RebuildActiveLists();
        // Slot 0 is fixed here, so h has to be the first agent of its world.
        slice.agents = &world.crowd.GetAgentAt(0);
        slice.indices = &index;
        slice.count = 1;
        context.grid = &world.crowd.GetProximityGrid();
        context.agents = slice.agents;
        // `filters` is an array with one entry per slot, as AgentTable fills it. The filter of h
        // can serve as its base only because h sits in slot 0.
        context.filters = world.crowd.GetAgentFilter(h);
        context.predictionTime = 2.0f;
    }
};

// Agents in plain records with a grid over them, for the per-agent passes.
struct AgentTable
{
    std::vector<CrowdAgent> agents;
    std::vector<int32_t> indices;
    std::vector<CrowdAgentSnapshot> snapshot;
    std::vector<QueryFilter> filters;
    ProximityGrid grid;
    ObstacleAvoidanceParams sets[CrowdManager::kParamSetCount];
    CrowdFrameContext context;

    // Sets up walking agents at equal priority, so by default any of them may take notice of
    // another. The context keeps pointers into the vectors: the table must not be copied, nor its
    // vectors resized, once it is built.
    explicit AgentTable(int count) : agents(size_t(count)), snapshot(size_t(count)), filters(size_t(count))
    {
        for (int i = 0; i < count; ++i)
        {
            indices.push_back(i);
            agents[size_t(i)].state = kCrowdAgentWalking;
            agents[size_t(i)].params.radius = 0.5f;
            agents[size_t(i)].params.speed = 1.0f;
            agents[size_t(i)].params.priority = 50;
            agents[size_t(i)].params.updateFlags = kCrowdUpdateObstacleAvoidance;
        }
        // Fill enters a box one unit wide per agent in cells of one unit. Such a box touches at
        // most two cells along each axis, so four entries an agent, and eight leave room for extra
        // items.
        grid.Init(count * 8);
        context.grid = &grid;
        context.agents = agents.data();
        context.filters = filters.data();
        context.activeAgents = indices.data();
        context.activeAgentCount = count;
        context.avoidanceParams = sets;
        context.predictionTime = 2.0f;
    }
    CrowdAgent& operator[](int i) { return agents[size_t(i)]; }
    // Rebuilds the grid from the current positions. Call it again after moving agents. The half
    // width of 0.5 is fixed to match the default radius, and the handles carry generation 1, which
    // the hand-made handles in the tests use too.
    void Fill()
    {
        grid.Clear(1.0f, 1.0f);
        for (size_t i = 0; i < agents.size(); ++i)
        {
            const Vector3f& p = agents[i].npos;
            grid.AddItem(MakeCrowdHandle(kCrowdAgentHandle, uint32_t(i), 1), p.x - 0.5f, p.z - 0.5f, p.x + 0.5f,
                         p.z + 0.5f);
        }
    }
    // Copies position, velocity, desired velocity and priority by value, so later changes to a
    // record do not show in the snapshot until the next call. The context has no use of `snapshot`
    // before the first one.
    void Snap()
    {
        for (size_t i = 0; i < agents.size(); ++i)
            snapshot[i] = {agents[i].npos, agents[i].vel, agents[i].dvel, agents[i].params.priority};
        context.snapshot = snapshot.data();
    }
    // A window on `count` entries of the index list from `first` on; the two together must stay
    // within the table.
    CrowdSlice Slice(int first, int count)
    {
        CrowdSlice slice;
        slice.agents = agents.data();
        slice.indices = indices.data() + first;
        slice.count = count;
        return slice;
    }
    // Slot indices in the order the agent stores them, so that a test can check the sorting as
    // well as the choice.
    std::vector<uint32_t> Neighbours(int i)
    {
        std::vector<uint32_t> out;
        for (int k = 0; k < agents[size_t(i)].neighbourCount; ++k)
            out.push_back(CrowdHandleIndex(agents[size_t(i)].neighbours[k].handle));
        return out;
    }
};
} // namespace

TEST(CrowdProximityGrid, BucketsItemsAndQueries)
{
    struct Sizes
    {
        int items, buckets;
    };
    // Bucket counts are powers of two and do not go below 4, even for a grid of no items.
    for (const Sizes& s : {Sizes{0, 4}, Sizes{4, 4}, Sizes{100, 64}, Sizes{1000, 512}})
    {
        ProximityGrid grid;
        grid.Init(s.items);
        EXPECT_EQ(grid.GetBucketCount(), s.buckets) << s.items;
    }
    ProximityGrid grid;
    // Room for four entries. An item takes one entry for every cell its box touches, so the two
    // small boxes below leave two.
    grid.Init(4);
    grid.Clear(1.0f, 1.0f);
    grid.AddItem(1, 0.1f, 0.1f, 0.2f, 0.2f);
    grid.AddItem(2, 0.3f, 0.3f, 0.4f, 0.4f);
    // One cell: its items, the newest first.
    EXPECT_EQ(GridQuery(grid, 0.5f, 0.5f, 0.6f, 0.6f), (std::vector<uint64_t>{2, 1}));
    // Cells x 0..2, z 1..2 with two items left: only (0, 1) and (1, 1).
    grid.AddItem(3, 0.5f, 1.5f, 2.5f, 2.5f);
    // Entries, not handles: one each for items 1 and 2, and two for item 3, whose six cells are
    // filled along x first until the room runs out.
    EXPECT_EQ(grid.GetItemCount(), 4);
    EXPECT_EQ(GridQuery(grid, 1.2f, 1.2f, 1.3f, 1.3f), (std::vector<uint64_t>{3}));
    // Cells (2, 1) and (0, 2) lie inside the box of item 3 but came after the room was used up.
    EXPECT_TRUE(GridQuery(grid, 2.2f, 1.2f, 2.3f, 1.3f).empty());
    EXPECT_TRUE(GridQuery(grid, 0.2f, 2.2f, 0.3f, 2.3f).empty());

    // Several cells: the centre cell first, each handle once.
    grid.Init(16);
    grid.Clear(1.0f, 1.0f);
    grid.AddItem(10, 0.1f, 0.1f, 0.2f, 0.2f);
    grid.AddItem(20, 2.1f, 2.1f, 2.2f, 2.2f);
    grid.AddItem(30, 1.1f, 1.1f, 1.2f, 1.2f);
    grid.AddItem(40, 0.1f, 1.1f, 2.9f, 1.2f);
    // The centre cell (1, 1) holds 30 and 40 and gives the newer one first. Item 40 also lies in
    // (0, 1) and (2, 1) but is reported once.
    EXPECT_EQ(GridQuery(grid, 0.0f, 0.0f, 2.9f, 2.9f), (std::vector<uint64_t>{40, 30, 20, 10}));
    EXPECT_EQ(GridQuery(grid, 0.0f, 0.0f, 2.9f, 2.9f, 2).size(), 2u);

    // Far and broken boxes: cells clamp to the item range, boxes that are not
    // finite are not added, the hash wraps in 32 bits.
    const float inf = std::numeric_limits<float>::infinity();
    grid.Clear(1.0f, 1.0f);
    grid.AddItem(5, std::nanf(""), 0.0f, 1.0f, 1.0f);
    // One infinite coordinate is enough to refuse the whole box.
    grid.AddItem(6, -inf, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(grid.GetItemCount(), 0);
    grid.AddItem(7, 1e30f, 1e30f, 1e30f, 1e30f);
    grid.AddItem(8, -1e30f, -1e30f, -1e30f, -1e30f);
    EXPECT_EQ(grid.GetItemCount(), 2);
    EXPECT_EQ(grid.GetBounds()[0], -32768);
    EXPECT_EQ(grid.GetBounds()[2], 32767);
    // The query does not contain the point 1e30 by chance of size: both its corners clamp to cell
    // 32767, the cell where item 7 was put.
    EXPECT_EQ(GridQuery(grid, 4e29f, 4e29f, 1e31f, 1e31f), (std::vector<uint64_t>{7}));
    // A cell of -1 turns into 0xFFFFFFFF before the multiplication, so the wrap is plain unsigned
    // arithmetic. The hash itself does not clamp: 40000 is beyond the cell range and is used as it
    // is.
    EXPECT_EQ(ProximityGrid::HashCell(-1, 40000), (0xFFFFFFFFu * 73856093u) ^ (40000u * 19349663u));
}

TEST(CrowdNeighbours, PrioritiesBehindAndTimeToContact)
{
    AgentTable table(6);
    // Agent 0 stands at the origin and wants to go along x; the places below are chosen in
    // relation to that heading.
    table[0].dvel = Vector3f(1.0f, 0.0f, 0.0f);
    table[1].npos = Vector3f(1.5f, 0.0f, 0.0f);
    table[2].npos = Vector3f(0.0f, 0.0f, 1.5f);
    // As near as agent 1, but below agent 0's priority of 50, so agent 0 leaves it out.
    table[2].params.priority = 40;
    // Behind: dot -2.1 < -(0.5 + 0.5).
    table[3].npos = Vector3f(-2.1f, 0.0f, 0.0f);
    table[3].params.priority = 60;
    // Behind but overlapping the band: kept, with a negative time.
    table[4].npos = Vector3f(-0.8f, 0.0f, 0.0f);
    // Too far for the horizon: (4 - 1) / (0 + 1) > 2.
    table[5].npos = Vector3f(0.0f, 0.0f, -4.0f);
    table.Fill();
    CollectNeighbourObstacles(table[0], 0, table.context);
    // Sorted by time to contact: agent 4 already overlaps, 0.8 - 1 = -0.2, and comes before agent
    // 1.
    EXPECT_EQ(table.Neighbours(0), (std::vector<uint32_t>{4, 1}));
    // The gap over the speeds: (1.5 - 1) / (0 + 1).
    EXPECT_FLOAT_EQ(table[0].neighbours[1].timeToContact, 0.5f);
    // Equal priorities see each other; the lower one sees the higher.
    CollectNeighbourObstacles(table[1], 1, table.context);
    EXPECT_EQ(table.Neighbours(1)[0], 0u);
    // From agent 2, agent 0 is 1.5 away, agent 4 is 1.7 and agent 1 about 2.1, so agent 0 comes
    // first.
    CollectNeighbourObstacles(table[2], 2, table.context);
    EXPECT_EQ(table.Neighbours(2)[0], 0u);

    // Of nine candidates within the horizon the furthest drops.
    AgentTable nine(10);
    // The gaps here run from 1 to 9, so the default horizon of 2 would drop most of them before
    // the limit of eight comes into play.
    nine.context.predictionTime = 20.0f;
    // Agent 9 is nearest at z = 2 and agent 1 furthest at z = 10. Distance runs against slot
    // order, so a list that kept the first eight it met would fail.
    for (int i = 1; i < 10; ++i)
        nine[i].npos = Vector3f(0.0f, 0.0f, 1.0f + float(10 - i));
    nine.Fill();
    CollectNeighbourObstacles(nine[0], 0, nine.context);
    EXPECT_EQ(nine.Neighbours(0), (std::vector<uint32_t>{9, 8, 7, 6, 5, 4, 3, 2}));

    // A handle of another kind is refused by name.
    LogCapture log;
    // Placed on top of agent 0, so the query is sure to return it. Neighbour collection has to
    // skip the item with a message instead of taking its index for an agent's.
    table.grid.AddItem(MakeCrowdHandle(3, 0, 1), 0.0f, 0.0f, 0.1f, 0.1f);
    CollectNeighbourObstacles(table[0], 0, table.context);
    EXPECT_EQ(aitest::Logged(log), (std::vector<std::string>{"CollectNeighbourObstacles. Unknown neighbour type 3"}));
}

TEST(CrowdLocalBoundary, NearestWallsAndTheGoalRule)
{
    NavMeshTileFixture fixture = Row(40);
    CrowdWorld world(fixture);
    CrowdAgentParams params = AgentParams(0.1f, kCrowdUpdateObstacleAvoidance);
    params.speed = 5.0f;
    const CrowdHandle h = world.Add(Vector3f(20.4f, 0.0f, 0.5f), params);
    CrowdAgent& agent = world.Agent(h);
    NavMeshQuery& query = *CrowdManager::GetSliceQuery(0);
    agent.boundary.Update(agent.corridor.FirstPoly(), agent.npos, 10.0f, query, *world.crowd.GetAgentFilter(h));
    // Eight is the most the boundary keeps here; the row has more walls within the range of 10.
    // The assert guards the loop below, which reads all eight.
    ASSERT_EQ(agent.boundary.segmentCount, 8);
    // Both long sides of quads 20, 19, 21 and 18, in order of distance.
    const float expected[] = {0.25f, 0.25f, 0.41f, 0.41f, 0.61f, 0.61f, 2.21f, 2.21f};
    for (int i = 0; i < 8; ++i)
    {
        const LocalBoundarySegment& s = agent.boundary.segments[i];
        EXPECT_NEAR(s.distance, expected[i], 1e-4f) << i;
        // The stored wall is the full side of its quad, not clipped to the search range.
        EXPECT_NEAR(std::fabs(s.end.x - s.start.x), 1.0f, 1e-5f);
    }
    // Within R of the corridor's target (no corners): no walls at all.
    FirstSlot first(world, h);
    const CrowdSlice& slice = first.slice;
    const CrowdFrameContext& context = first.context;
    agent.cornerCount = 0;
    // 4 is less than R = 5.1, so the goal is reached before walls further on could matter.
    agent.corridor.target = agent.npos + Vector3f(4.0f, 0.0f, 0.0f);
    UpdateNeighboursAndBoundaries(slice, context, query);
    EXPECT_EQ(agent.boundary.segmentCount, 0);
    // The polygon is forgotten along with the walls, and the next pass gathers them again though
    // the agent has not moved.
    EXPECT_EQ(agent.boundary.polyRef, 0u);
    // Further than R (5 x 2 x 0.5 + 0.1): the walls come back.
    agent.corridor.target = agent.npos + Vector3f(6.0f, 0.0f, 0.0f);
    UpdateNeighboursAndBoundaries(slice, context, query);
    EXPECT_EQ(agent.boundary.segmentCount, 8);
}

TEST(CrowdSteering, ArrivalBrakingAndSeparation)
{
    // Arrival: the goal is nearer than this frame's step.
    AgentTable table(2);
    CrowdAgent& a = table[0];
    a.params.updateFlags = kCrowdUpdateAutoBraking;
    a.corridor.path.resize_initialized(2);
    a.corridor.path[0] = 5;
    a.corridor.path[1] = 6;
    a.corridor.pathCount = 2;
    // This frame's step is 1 x 0.1 = 0.1, twice the distance left.
    a.corridor.target = Vector3f(0.05f, 0.0f, 0.0f);
    a.vel = Vector3f(1.0f, 0.0f, 0.0f);
    // Walls from before the arrival, to show that arriving discards them.
    a.boundary.polyRef = 5;
    a.boundary.segmentCount = 3;
    table.Snap();
    CalculateSteering(table.Slice(0, 1), table.context, 0.1f);
    // The agent is put exactly on the goal, not moved past it, and the corridor follows. The path
    // shrinks to its last polygon, the one the goal is on.
    EXPECT_EQ(a.npos, a.corridor.target);
    EXPECT_EQ(a.corridor.position, a.corridor.target);
    EXPECT_EQ(a.corridor.pathCount, 1);
    EXPECT_EQ(a.corridor.path[0], 6u);
    EXPECT_EQ(a.vel, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(a.dvel, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(a.boundary.segmentCount, 0);
    EXPECT_TRUE(a.flags & kCrowdAgentBraking);

    // Braking within 2 r of the goal: v - v^2 dt / (2 g).
    a.npos = kZeroVel();
    // The goal is 0.5 away and 2 r is 1, so braking applies: 1 - 0.1 / (2 x 0.5) = 0.9.
    a.corridor.target = Vector3f(0.5f, 0.0f, 0.0f);
    a.vel = Vector3f(1.0f, 0.0f, 0.0f);
    CalculateSteering(table.Slice(0, 1), table.context, 0.1f);
    EXPECT_NEAR(a.desiredSpeed, 1.0f - 0.1f / (2.0f * 0.5f), 1e-6f);
    EXPECT_NEAR(a.dvel.x, a.desiredSpeed, 1e-6f);

    // Separation from a neighbour behind, scaled back to the desired speed
    // by the ratio of the squares.
    struct Case
    {
        uint8_t own, other;
        float length;
    };
    // About 0.67. At this distance the full push along x comes to 1, which keeps the three lengths
    // below easy to work out.
    const float d = 1.25f * std::sqrt(0.4f / 1.4f);
    // The push adds to a desired speed of 2, and a sum s longer than that is scaled by 4 / s^2,
    // leaving 4 / s. A less important agent takes the whole push: 4 / 3. Equals take half of it: 4
    // / 2.5 = 1.6. A more important one takes none and keeps 2.
    for (const Case& c : {Case{40, 50, 4.0f / 3.0f}, Case{50, 50, 1.6f}, Case{60, 50, 2.0f}})
    {
        AgentTable pair(2);
        CrowdAgent& s = pair[0];
        s.params.speed = 2.0f;
        s.params.priority = c.own;
        s.corridor.path.resize_initialized(1);
        s.corridor.pathCount = 1;
        // Far enough away that neither arrival nor braking plays a part.
        s.corridor.target = Vector3f(50.0f, 0.0f, 0.0f);
        pair[1].npos = Vector3f(-d, 0.0f, 0.0f);
        pair[1].params.priority = c.other;
        s.neighbours[0].handle = MakeCrowdHandle(kCrowdAgentHandle, 1, 1);
        s.neighbourCount = 1;
        pair.Snap();
        CalculateSteering(pair.Slice(0, 1), pair.context, 0.1f);
        EXPECT_NEAR(Magnitude(s.dvel), c.length, 1e-4f) << int(c.own);
    }
}

TEST(CrowdAvoidance, SharesStoppedAgentsAndTheSamplePattern)
{
    AgentTable table(3);
    table[1].npos = Vector3f(1.5f, 0.0f, 0.0f);
    table[2].npos = Vector3f(0.0f, 0.0f, 1.5f);
    for (int i = 0; i < 3; ++i)
    {
        table[i].dvel = Vector3f(1.0f, 0.0f, 0.0f);
        table[i].desiredSpeed = 1.0f;
    }
    // Writes a neighbour list by hand, so a test can make one agent see another without being seen
    // back.
    auto sees = [&](int who, std::vector<int> seen)
    {
        table[who].neighbourCount = int(seen.size());
        for (size_t k = 0; k < seen.size(); ++k)
            table[who].neighbours[k].handle = MakeCrowdHandle(kCrowdAgentHandle, uint32_t(seen[k]), 1);
    };
    sees(0, {1, 2});
    sees(1, {0});
    table.Snap();
    ObstacleAvoidanceQuery query;
    ComputeAvoidance(table.Slice(0, 1), table.context, query);
    ASSERT_EQ(query.GetCircleCount(), 2);
    // Agent 1 has agent 0 in its list as well, so each does half of the avoiding. Agent 2 has an
    // empty list and will not give way, which leaves agent 0 the full share.
    EXPECT_EQ(query.GetCircle(0).weight, 0.5f);
    EXPECT_EQ(query.GetCircle(1).weight, 1.0f);
    // The two radii of 0.5 added up: the agent itself is then treated as a point.
    EXPECT_EQ(query.GetCircle(0).radius, 1.0f);

    // Avoidance off: the desired velocity, through the others.
    table[0].params.updateFlags = 0;
    // Cleared first, so that a value left by the call above cannot pass for this one's result.
    table[0].nvel = kZeroVel();
    ComputeAvoidance(table.Slice(0, 1), table.context, query);
    EXPECT_EQ(table[0].nvel, table[0].dvel);
    // Stopped with a circle in view: zero.
    table[0].params.updateFlags = kCrowdUpdateObstacleAvoidance;
    // dvel still points along x, so a zero result can only come from the desired speed.
    table[0].desiredSpeed = 0.0f;
    ComputeAvoidance(table.Slice(0, 1), table.context, query);
    EXPECT_EQ(table[0].nvel, kZeroVel());

    // An obstacle behind still gives a circle, and the agent samples.
    query.Reset(0.5f, 2.0f, kZeroVel(), Quaternionf::Identity());
    query.AddCapsuleObstacle(Vector3f(-3.0f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 0.5f), Vector3f(0.0f, 1.0f, 0.0f),
                             kZeroVel());
    EXPECT_GE(query.GetCircleCount(), 1);
    ObstacleAvoidanceParams params;
    Vector3f result;
    EXPECT_GT(query.SampleVelocityAdaptive(result, Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 2.0f, 2.0f,
                                           params),
              0);
    // Entry 0 of the first level is the unbiased desired velocity.
    params.adaptiveDepth = 1;
    query.SampleVelocityAdaptive(result, Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 2.0f, 2.0f, params);
    EXPECT_EQ(result, Vector3f(1.0f, 0.0f, 0.0f));

    // Divisions clamp to 1..7 and rings to 1..3: 1 + n m samples a level.
    struct Pattern
    {
        uint8_t divisions, rings;
        int samples;
    };
    params.velocityBias = 1.0f;
    // (0, 0) is raised to 1 x 1 and gives 2 samples, (9, 5) is cut to 7 x 3 and gives 22, and (3,
    // 2) stays and gives 7. The depth is still 1, so the return value counts one level.
    for (const Pattern& p : {Pattern{0, 0, 2}, Pattern{9, 5, 22}, Pattern{3, 2, 7}})
    {
        params.adaptiveDivisions = p.divisions;
        params.adaptiveRings = p.rings;
        EXPECT_EQ(query.SampleVelocityAdaptive(result, Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 2.0f,
                                               2.0f, params),
                  p.samples)
            << int(p.divisions);
    }
    // The lists stop at 104.
    for (int i = 0; i < 120; ++i)
        query.AddCircle(Vector3f(float(i), 0.0f, 0.0f), 0.1f, 1.0f, kZeroVel());
    EXPECT_EQ(query.GetCircleCount(), ObstacleAvoidanceQuery::kMaxShapes);
}

TEST(CrowdIntegration, AccelerationAndBraking)
{
    struct Case
    {
        float acceleration;
        bool braking;
        // Without braking the velocity heads for nvel, avoidance's result; while braking it heads
        // for dvel, steering's result. Each case gives the two different values so that reading
        // the wrong one shows.
        Vector3f vel, nvel, dvel, expected;
    };
    const Vector3f x1(1.0f, 0.0f, 0.0f), half(0.5f, 0.0f, 0.0f);
    // A frame of 0.1 lets the velocity change by a tenth of the acceleration: 10 allows 1, enough
    // to stop from speed 1, while 5 allows only 0.5 of the 2 asked for. Without acceleration the
    // velocity stays as it is, except for the slowing down of a braking agent.
    const Case cases[] = {
        {0.0f, false, x1, Vector3f(0.0f, 0.0f, 2.0f), kZeroVel(), x1},
        {10.0f, false, x1, kZeroVel(), kZeroVel(), kZeroVel()},
        {5.0f, false, kZeroVel(), Vector3f(2.0f, 0.0f, 0.0f), kZeroVel(), half},
        // Braking slows at once, speeds up within the acceleration.
        {0.0f, true, x1, kZeroVel(), half, half},
        {0.0f, true, half, kZeroVel(), x1, half},
        {1.0f, true, kZeroVel(), kZeroVel(), x1, Vector3f(0.1f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        AgentTable table(1);
        CrowdAgent& a = table[0];
        a.params.acceleration = c.acceleration;
        a.flags = c.braking ? kCrowdAgentBraking : 0;
        a.vel = c.vel;
        a.nvel = c.nvel;
        a.dvel = c.dvel;
        IntegrateAgents(table.Slice(0, 1), 0.1f);
        // The position advances by the velocity from before this step, not by the new one.
        EXPECT_EQ(a.npos, c.vel * 0.1f);
        EXPECT_NEAR(Magnitude(a.vel - c.expected), 0.0f, 1e-6f) << c.acceleration << c.braking;
        // Integration leaves the reported velocity alone.
        EXPECT_EQ(a.reportedVelocity, kZeroVel());
    }
}

TEST(CrowdCollisions, SidewaysPushPrioritiesAndTheNavMesh)
{
    // Adds one direction only, so a pair that pushes each other needs two calls.
    auto link = [](AgentTable& table, int who, int other)
    {
        CrowdAgent& a = table[who];
        a.neighbours[a.neighbourCount++].handle = MakeCrowdHandle(kCrowdAgentHandle, uint32_t(other), 1);
    };
    // Coincident agents go sideways by slot order; without desired
    // velocities they stay.
    for (const float speed : {1.0f, 0.0f})
    {
        AgentTable table(2);
        table[0].dvel = table[1].dvel = Vector3f(speed, 0.0f, 0.0f);
        link(table, 0, 1);
        link(table, 1, 0);
        // Takes the whole context and not a slice, and needs no Snap.
        ResolveCollisions(table.context);
        if (speed > 0.0f)
        {
            EXPECT_LT(table[0].npos.z, 0.0f);
            EXPECT_GT(table[1].npos.z, 0.0f);
        }
        else
        {
            EXPECT_EQ(table[0].npos, kZeroVel());
            EXPECT_EQ(table[1].npos, kZeroVel());
        }
    }
    // The more important agent is not pushed and pushes the other fully.
    AgentTable table(2);
    table[0].params.priority = 60;
    table[1].npos = Vector3f(0.5f, 0.0f, 0.0f);
    link(table, 0, 1);
    link(table, 1, 0);
    ResolveCollisions(table.context);
    EXPECT_EQ(table[0].npos, kZeroVel());
    // The agents were 0.5 apart with radii that add up to 1, so agent 1 has to make up the whole
    // missing 0.5, to within the tolerance.
    EXPECT_NEAR(table[1].npos.x, 1.0f, 0.05f);

    // Pushed off the row: the corridor move brings the agent back.
    CrowdWorld world;
    const CrowdHandle h = world.Add(Vector3f(2.5f, 0.0f, 0.5f));
    CrowdAgent& agent = world.Agent(h);
    // Written straight into the record, so the corridor still stands at the old point. The row
    // ends at z = 1, which leaves this position 0.6 outside.
    agent.npos = Vector3f(2.7f, 0.0f, 1.6f);
    FirstSlot first(world, h);
    MoveAgentsOnNavMesh(first.slice, first.context, *CrowdManager::GetSliceQuery(0));
    // The move along x is kept and only the part that leaves the mesh is cut off, so the agent
    // slides along the edge.
    EXPECT_NEAR(agent.npos.x, 2.7f, 1e-4f);
    EXPECT_LE(agent.npos.z, 1.0f);
    // Position and corridor agree again after the pass.
    EXPECT_EQ(agent.corridor.position, agent.npos);
}
