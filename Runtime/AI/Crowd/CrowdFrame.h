#pragma once

// The crowd frame: the context every pass reads, the slices of active agents
// the job passes work on, and the per-agent passes themselves: neighbours and
// walls, steering with arrival, braking and separation, sampled avoidance,
// integration, collisions between agents and against obstacles, the move
// along the navmesh with the height snap, and the reported velocity.
//
// Passes that read other agents' positions or velocities while another slice
// may write them (steering and avoidance) read them from the frame snapshot,
// taken before each of those passes, so the outcome does not depend on how
// the agents are sliced or on the number of workers.
//
// Threading: a slice pass touches only its own agents and its own query; the
// collision pass runs alone on the calling thread. Ownership: none; the
// context points into the crowd's records.

#include "Runtime/AI/Crowd/CrowdTypes.h"

namespace orvex
{
class HeightMeshQuery;
class ObstacleAvoidanceQuery;
class ProximityGrid;
struct ObstacleAvoidanceParams;

// What the steering and avoidance of one agent read of another.
struct CrowdAgentSnapshot
{
    Vector3f npos;
    Vector3f vel;
    Vector3f dvel;
    uint8_t priority;
};

struct CrowdFrameContext
{
    const HeightMeshQuery* heightQuery = nullptr;
    const ObstacleAvoidanceParams* avoidanceParams = nullptr;
    const ProximityGrid* grid = nullptr;
    const QueryFilter* filters = nullptr;
    CrowdAgent* agents = nullptr;
    const CrowdObstacle* obstacles = nullptr;
    const int32_t* activeAgents = nullptr;
    const int32_t* activeObstacles = nullptr;
    int32_t activeAgentCount = 0;
    int32_t activeObstacleCount = 0;
    float predictionTime = 0.0f;
    const NavMesh* navMesh = nullptr;
    // Indexed by agent slot.
    const CrowdAgentSnapshot* snapshot = nullptr;
};

struct CrowdSlice
{
    CrowdAgent* agents = nullptr;
    AgentLinkState* links = nullptr;
    const int32_t* indices = nullptr;
    int32_t count = 0;
};

// 1 without workers, else min((n - 1) / 10 + 1, min(4 (w + 1), 16)), at
// least 1.
int CrowdJobCount(int activeAgents, int workerThreads);
// Consecutive runs of the index list; slice i of s gets floor(remaining /
// remaining slices).
void SplitAgentsIntoSlices(CrowdAgent* agents, AgentLinkState* links, const int32_t* indices, int count,
                           CrowdSlice* slices, int sliceCount);

// The placement rotation of the tile holding ref (identity without one).
Quaternionf TileRotation(const NavMesh* navMesh, NavMeshPolyRef ref);

// Pass 3.
void CollectNeighbourObstacles(CrowdAgent& agent, int32_t slot, const CrowdFrameContext& context);
void UpdateNeighboursAndBoundaries(const CrowdSlice& slice, const CrowdFrameContext& context, NavMeshQuery& query);
// Pass 4 (after the corners).
void CalculateSteering(const CrowdSlice& slice, const CrowdFrameContext& context, float dt);
// Pass 5.
void ComputeAvoidance(const CrowdSlice& slice, const CrowdFrameContext& context, ObstacleAvoidanceQuery& query);
void IntegrateAgents(const CrowdSlice& slice, float dt);
// Pass 6.
void ResolveCollisions(const CrowdFrameContext& context);
// Pass 7.
void MoveAgentsOnNavMesh(const CrowdSlice& slice, const CrowdFrameContext& context, NavMeshQuery& query);
void SnapAgentHeights(const CrowdSlice& slice, const HeightMeshQuery* heightQuery);
// Pass 10.
void ComputeReportedVelocities(const CrowdSlice& slice, float dt);

// The share of avoidance and separation an agent of priority `own` takes
// against one of priority `other`: 0.5 equal, 1 when less important, 0 when
// more.
inline float ResponsibilityShare(uint8_t own, uint8_t other)
{
    return own == other ? 0.5f : (own < other ? 1.0f : 0.0f);
}
} // namespace orvex
