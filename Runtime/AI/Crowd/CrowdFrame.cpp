/*
 * Drives one crowd frame. Simulate rebuilds the active lists and gathers pointers into the
 * manager's arrays, and Update cuts the active agents into slices and runs the passes in a fixed
 * order, with main-thread steps between them. RunPass hands a pass to the job system and waits for
 * it, so one pass is finished before the next step starts. Agents influence each other through the
 * proximity grid, refilled before the neighbour pass, and through the snapshot, taken before
 * steering and again before avoidance.
 */
#include "Runtime/AI/Crowd/CrowdFrame.h"

#include <algorithm>
#include <cmath>

#include "Runtime/AI/Crowd/CrowdAgentPasses.h"
#include "Runtime/AI/Crowd/ObstacleAvoidance.h"
#include "Runtime/AI/CrowdManager.h"
#include "Runtime/Core/Threads/JobSystem.h"

namespace orvex
{
// One query per slice, so that slices running at the same time do not share sampling state.
struct CrowdAvoidanceQueries
{
    ObstacleAvoidanceQuery queries[CrowdManager::kSliceQueryCount];
};

namespace
{
enum CrowdJobPass
{
    kPassCorridors,
    kPassNeighbours,
    kPassSteering,
    kPassAvoidance,
    kPassNavMesh,
    kPassVelocities,
};

// Shared by the workers of a pass, which only read it. Changing it is left to the calling thread
// between passes.
struct CrowdJobData
{
    CrowdFrameContext context;
    CrowdSlice slices[CrowdManager::kSliceQueryCount];
    int sliceCount = 0;
    float dt = 0.0f;
    CrowdJobPass pass = kPassCorridors;
    CrowdAvoidanceQueries* avoidance = nullptr;
};

void RunSlice(void* userData, unsigned index)
{
    CrowdJobData& data = *static_cast<CrowdJobData*>(userData);
    const CrowdSlice& slice = data.slices[index];
    // The slice index also picks the navmesh query and the avoidance query, so two slices never
    // use the same one during a pass.
    NavMeshQuery& query = *CrowdManager::GetSliceQuery(int(index));
    const CrowdFrameContext& context = data.context;
    switch (data.pass)
    {
    case kPassCorridors:
        for (int i = 0; i < slice.count; ++i)
        {
            const int32_t slot = slice.indices[i];
            CheckAgentCorridor(slice.agents[slot], context.filters[slot], query);
        }
        break;
    case kPassNeighbours:
        UpdateNeighboursAndBoundaries(slice, context, query);
        break;
    case kPassSteering:
        // The corners of the whole slice are refreshed first because steering heads for
        // cornerPoints[0] and compares the remaining distance with the stopping distance.
        for (int i = 0; i < slice.count; ++i)
        {
            const int32_t slot = slice.indices[i];
            UpdateAgentCorners(slice.agents[slot], context.filters[slot], query);
        }
        CalculateSteering(slice, context, data.dt);
        break;
    case kPassAvoidance:
        // Integration overwrites npos and vel while other slices may still be sampling. That is
        // why avoidance reads these two from the snapshot when it looks at other agents.
        ComputeAvoidance(slice, context, data.avoidance->queries[index]);
        IntegrateAgents(slice, data.dt);
        break;
    case kPassNavMesh:
        // The navmesh move overwrites npos, so the height snap has to follow it or its result
        // would be lost.
        MoveAgentsOnNavMesh(slice, context, query);
        SnapAgentHeights(slice, context.heightQuery);
        break;
    case kPassVelocities:
        ComputeReportedVelocities(slice, data.dt);
        break;
    }
}

void RunPass(CrowdJobData& data, CrowdJobPass pass)
{
    data.pass = pass;
    if (!IsJobSystemCreated())
    {
        // Without a job system the same slices run in turn on the calling thread, through the same
        // function.
        for (int i = 0; i < data.sliceCount; ++i)
            RunSlice(&data, unsigned(i));
        return;
    }
    JobFence fence;
    ScheduleJobForEach(fence, RunSlice, &data, data.sliceCount, nullptr);
    // Waiting here keeps data, which lives on the caller's stack, alive for the workers, and lets
    // the caller change it for the next pass.
    SyncFence(fence);
}
} // namespace

void CrowdManager::FreeAvoidanceQueries(CrowdAvoidanceQueries* queries)
{
    // Counterpart of the ORVEX_NEW in Update, with the same memory label. Null is accepted because
    // the queries are not created before the first Update.
    if (queries != nullptr)
        ORVEX_DELETE(queries, kMemAI);
}

void CrowdManager::Simulate(float deltaTime)
{
    // The active list comes first: its count decides whether there is a frame to run at all, and
    // the context below copies the counts and pointers.
    RebuildActiveLists();
    if (m_ActiveAgentCount == 0 || m_CrowdQuery == nullptr)
        return;
    RebuildActiveObstacleList();
    CrowdFrameContext context;
    context.heightQuery = m_HeightQuery;
    context.avoidanceParams = m_Params;
    context.grid = &m_Grid;
    // These are raw pointers into the manager's arrays, so the arrays must not be reallocated
    // before Update returns.
    context.filters = m_Filters.data();
    context.agents = m_Agents.data();
    context.obstacles = m_Obstacles.data();
    context.activeAgents = m_ActiveAgents.data();
    context.activeObstacles = m_ActiveObstacles.data();
    context.activeAgentCount = m_ActiveAgentCount;
    context.activeObstacleCount = m_ActiveObstacleCount;
    context.predictionTime = m_AvoidancePredictionTime;
    context.navMesh = GetNavMesh();
    Update(context, deltaTime);
}

void CrowdManager::TakeSnapshot()
{
    // The array only grows, and it is indexed by slot rather than by position in the active list.
    // Entries of inactive slots keep old values and must not be read.
    if (m_Snapshot.size() < uint32_t(m_AgentCapacity))
        m_Snapshot.resize_initialized(uint32_t(m_AgentCapacity));
    for (int32_t i = 0; i < m_ActiveAgentCount; ++i)
    {
        const uint32_t slot = uint32_t(m_ActiveAgents[uint32_t(i)]);
        const CrowdAgent& agent = m_Agents[slot];
        CrowdAgentSnapshot& shot = m_Snapshot[slot];
        shot.npos = agent.npos;
        shot.vel = agent.vel;
        shot.dvel = agent.dvel;
        shot.priority = agent.params.priority;
    }
}

void CrowdManager::Update(const CrowdFrameContext& frame, float deltaTime)
{
    // Created on the first frame with active agents and kept for later frames.
    if (m_AvoidanceQueries == nullptr)
        m_AvoidanceQueries = ORVEX_NEW(CrowdAvoidanceQueries, kMemAI);
    CrowdJobData data;
    data.context = frame;
    data.dt = deltaTime;
    data.avoidance = m_AvoidanceQueries;
    // The slices array in CrowdJobData has kSliceQueryCount entries, so the count must not exceed
    // that.
    data.sliceCount = CrowdJobCount(m_ActiveAgentCount, GetJobQueueThreadCount());
    m_LastSliceCount = data.sliceCount;
    SplitAgentsIntoSlices(m_Agents.data(), m_LinkStates.data(), m_ActiveAgents.data(), m_ActiveAgentCount, data.slices,
                          data.sliceCount);

    RunPass(data, kPassCorridors);
    // Runs between the passes because the corridor pass raises the request-again flags it
    // consumes, and the neighbour pass needs the grid it fills.
    SyncMainThread(deltaTime);
    RunPass(data, kPassNeighbours);
    TakeSnapshot();
    data.context.snapshot = m_Snapshot.data();
    RunPass(data, kPassSteering);
    // Taken again because steering can put a braking agent on its target and zero its velocity,
    // and avoidance should see that. The capacity has not changed, so the array does not move and
    // the context's snapshot pointer stays valid.
    TakeSnapshot();
    RunPass(data, kPassAvoidance);
    // Collisions read and move agents across slice borders, so they are resolved on this thread
    // while no pass is running.
    ResolveCollisions(data.context);
    RunPass(data, kPassNavMesh);
    TriggerOffMeshLinks(deltaTime);
    TraverseOffMeshLinks(deltaTime);
    // Comes last so that the reported velocity covers all movement since integration, including
    // collisions, the navmesh move and links.
    RunPass(data, kPassVelocities);
}

void CrowdManager::SyncMainThread(float deltaTime)
{
    for (int32_t i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int index = m_ActiveAgents[uint32_t(i)];
        CrowdAgent& agent = m_Agents[uint32_t(index)];
        if ((agent.flags & kCrowdAgentRequestAgain) && agent.InUse())
        {
            RequestMoveTarget(index, agent.requestedDestination);
            // Cleared after the call, so one mark leads to one request and the agent does not ask
            // again next frame without a new reason.
            agent.flags &= uint8_t(~kCrowdAgentRequestAgain);
        }
    }
    UpdatePathRequests();
    OptimizeTopologyOfOneAgent(deltaTime);
    PrepareProximityGrid();
    FillProximityGrid();
}

void CrowdManager::PrepareProximityGrid()
{
    const int needed = (m_AgentCapacity + m_ObstacleCapacity) * 8;
    // Sized by capacity, not by the active count, so Init runs again only when a capacity changes.
    // 100 agents and 20 obstacles give 960 items.
    if (m_Grid.GetMaxItems() != needed)
        m_Grid.Init(needed);
    const float T = m_AvoidancePredictionTime;
    float sumX = 0.0f, sumZ = 0.0f;
    for (int32_t i = 0; i < m_ActiveAgentCount; ++i)
    {
        const CrowdAgent& agent = m_Agents[uint32_t(m_ActiveAgents[uint32_t(i)])];
        // The extent swept along the axis during the prediction time plus the diameter. With
        // velocity 3, T = 2 and radius 0.5 this is 7; an agent at rest adds 1, and the two average
        // to a cell size of 4.
        sumX += std::fabs(agent.vel.x) * T + 2.0f * agent.params.radius;
        sumZ += std::fabs(agent.vel.z) * T + 2.0f * agent.params.radius;
    }
    for (int32_t i = 0; i < m_ActiveObstacleCount; ++i)
    {
        const CrowdObstacle& obstacle = m_Obstacles[uint32_t(m_ActiveObstacles[uint32_t(i)])];
        sumX += std::fabs(obstacle.velocity.x) * T + 2.0f * obstacle.worldHalfExtents.x;
        sumZ += std::fabs(obstacle.velocity.z) * T + 2.0f * obstacle.worldHalfExtents.z;
    }
    const int items = m_ActiveAgentCount + m_ActiveObstacleCount;
    // Guards the division below.
    if (items == 0)
    {
        m_Grid.Clear(1.0f, 1.0f);
        return;
    }
    const float averageX = sumX / float(items), averageZ = sumZ / float(items);
    // Written so that a NaN average gives 1.
    m_Grid.Clear(averageX > 1.0f ? averageX : 1.0f, averageZ > 1.0f ? averageZ : 1.0f);
}

void CrowdManager::FillProximityGrid()
{
    const float T = m_AvoidancePredictionTime;
    for (int32_t i = 0; i < m_ActiveAgentCount; ++i)
    {
        const uint32_t slot = uint32_t(m_ActiveAgents[uint32_t(i)]);
        const CrowdAgent& agent = m_Agents[slot];
        // The box spans the current and the predicted position, widened by the radius. At x = 10
        // with velocity -2, T = 2 and r = 0.5 it runs from 5.5 to 10.5, so agents about to meet
        // share cells before they touch.
        const Vector3f a = agent.npos, b = agent.npos + agent.vel * T;
        const float r = agent.params.radius;
        m_Grid.AddItem(MakeCrowdHandle(kCrowdAgentHandle, slot, agent.generation), std::min(a.x, b.x) - r,
                       std::min(a.z, b.z) - r, std::max(a.x, b.x) + r, std::max(a.z, b.z) + r);
    }
    for (int32_t i = 0; i < m_ActiveObstacleCount; ++i)
    {
        const uint32_t slot = uint32_t(m_ActiveObstacles[uint32_t(i)]);
        const CrowdObstacle& obstacle = m_Obstacles[slot];
        const Vector3f a = obstacle.position, b = obstacle.position + obstacle.velocity * T;
        const Vector3f& e = obstacle.worldHalfExtents;
        m_Grid.AddItem(MakeCrowdHandle(kCrowdObstacleHandle, slot, obstacle.generation), std::min(a.x, b.x) - e.x,
                       std::min(a.z, b.z) - e.z, std::max(a.x, b.x) + e.x, std::max(a.z, b.z) + e.z);
    }
}
} // namespace orvex
