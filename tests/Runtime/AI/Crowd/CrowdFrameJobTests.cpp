/*
 * Checks that cutting a crowd frame into jobs changes how the work is shared out but not what
 * comes of it. RunCrossing builds a whole world, simulates it and folds the final agent state into
 * one hash; the last test compares the hash of a run without a job system with runs on 1, 3 and 7
 * workers. The other tests look at the pieces: how many slices a crowd gets, where their borders
 * fall, and that a frame without agents leaves the grid empty.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/AI/Crowd/CrowdTestSupport.h"
#include "Runtime/Core/Threads/JobSystem.h"

using namespace orvex;

namespace
{
// Xors each byte in and then multiplies, so the order of the bytes counts. The result is passed
// back in as `hash` to chain several fields, and since raw bytes are read, a float that differs
// only in its last bit changes the outcome.
uint64_t HashBytes(uint64_t hash, const void* data, size_t size)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}

// Two facing rows of 25 agents crossing a 30 x 30 square; the state hash
// after `frames` frames and the smallest distance each agent walked.
struct CrossingResult
{
    uint64_t hash = 1469598103934665603ull;
    // Starts above any distance in the square, so the first agent's value replaces it.
    float leastTravel = 1e30f;
    int slices = 0;
};

CrossingResult RunCrossing(int workers, int frames)
{
    if (workers > 0)
        CreateJobSystem("Crowd Jobs", "Worker Thread", workers);
    CrossingResult result;
    {
        // The inner block destroys the world before ShutdownJobSystem runs below, so the crowd
        // never outlives the workers it used.
        NavMeshTileFixture square;
        square.quadsX = square.quadsZ = 30;
        CrowdWorld world(square);
        const uint8_t flags = kCrowdUpdateObstacleAvoidance | kCrowdUpdateAutoBraking | kCrowdUpdateAutoRepath;
        std::vector<CrowdHandle> agents;
        std::vector<Vector3f> starts;
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < 25; ++i)
            {
                CrowdAgentParams params = AgentParams(0.3f, flags);
                params.speed = 2.0f;
                // Priorities run 40, 50, 60 along each row, so both equal and unequal pairs meet.
                params.priority = uint8_t(40 + (i % 3) * 10);
                const Vector3f start(2.5f + float(i), 0.0f, row == 0 ? 3.0f : 27.0f);
                const CrowdHandle h = world.Add(start, params);
                world.crowd.SetAgentDestination(h, Vector3f(start.x + 0.3f, 0.0f, row == 0 ? 27.0f : 3.0f));
                agents.push_back(h);
                starts.push_back(start);
            }
        for (int frame = 0; frame < frames; ++frame)
            world.crowd.Simulate(0.05f);
        result.slices = world.crowd.GetLastSliceCount();
        for (size_t i = 0; i < agents.size(); ++i)
        {
            const CrowdAgent& a = world.Agent(agents[i]);
            result.hash = HashBytes(result.hash, &a.npos, sizeof(a.npos));
            result.hash = HashBytes(result.hash, &a.vel, sizeof(a.vel));
            // Only the first pathCount entries are hashed; what lies behind them in the storage is
            // not part of the path.
            result.hash =
                HashBytes(result.hash, a.corridor.path.data(), sizeof(NavMeshPolyRef) * size_t(a.corridor.pathCount));
            result.leastTravel = std::min(result.leastTravel, std::fabs(a.npos.z - starts[i].z));
        }
    }
    if (workers > 0)
        ShutdownJobSystem();
    return result;
}
} // namespace

TEST(CrowdFrameJobs, SliceCountsAndRuns)
{
    struct Case
    {
        int agents, workers, slices;
    };
    // Without workers there is one slice. With them, ten agents go to a slice, rounded up: 11 give
    // 2 and 25 give 3. 161 would give 17, but is held to 16 with eight workers and to 8 with one.
    // No agents still count as one slice.
    for (const Case& c : {Case{5, 0, 1}, Case{500, 0, 1}, Case{1, 3, 1}, Case{10, 3, 1}, Case{11, 3, 2}, Case{25, 2, 3},
                          Case{161, 8, 16}, Case{161, 1, 8}, Case{0, 4, 1}})
        EXPECT_EQ(CrowdJobCount(c.agents, c.workers), c.slices) << c.agents << " " << c.workers;
    std::vector<int32_t> indices(25);
    for (int i = 0; i < 25; ++i)
        indices[size_t(i)] = i;
    CrowdSlice slices[3];
    // Borders fall at 25 / 3 = 8 and 50 / 3 = 16, so the last slice takes the remainder. Slices
    // are windows into the index array, not copies.
    SplitAgentsIntoSlices(nullptr, nullptr, indices.data(), 25, slices, 3);
    EXPECT_EQ(slices[0].count, 8);
    EXPECT_EQ(slices[1].count, 8);
    EXPECT_EQ(slices[2].count, 9);
    EXPECT_EQ(slices[2].indices, indices.data() + 16);
}

TEST(CrowdFrameJobs, NoActiveAgentRunsNothing)
{
    CrowdWorld world;
    const CrowdHandle obstacle = world.crowd.AddObstacle();
    world.crowd.SetObstacleTransform(obstacle, Vector3f(1.0f, 0.0f, 0.5f), Vector3f(0.0f, 0.0f, 0.0f));
    world.crowd.Simulate(0.1f);
    EXPECT_EQ(world.crowd.GetActiveObstacleCount(), 0);
    EXPECT_EQ(world.crowd.GetProximityGrid().GetItemCount(), 0);
    world.Add(Vector3f(2.5f, 0.0f, 0.5f));
    world.crowd.Simulate(0.1f);
    // One agent is enough to bring the obstacle in: the grid now holds one entry for each.
    EXPECT_EQ(world.crowd.GetActiveObstacleCount(), 1);
    EXPECT_EQ(world.crowd.GetProximityGrid().GetItemCount(), 2);
}

// Steering and avoidance read their neighbours from the frame snapshot, so
// the worker count and the slicing leave the outcome alone.
TEST(CrowdFrameJobs, CrossingIsTheSameAtEveryWorkerCount)
{
    // 300 frames of 0.05 are 15 seconds. The travel check matters because agents that never moved
    // would also hash alike.
    const CrossingResult serial = RunCrossing(0, 300);
    EXPECT_EQ(serial.slices, 1);
    EXPECT_GT(serial.leastTravel, 10.0f);
    for (const int workers : {1, 3, 7})
    {
        const CrossingResult parallel = RunCrossing(workers, 300);
        EXPECT_EQ(parallel.hash, serial.hash) << workers;
        // 50 agents at ten to a slice.
        EXPECT_EQ(parallel.slices, 5) << workers;
    }
}
