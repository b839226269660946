#pragma once

// The crowd: every simulated navigation agent and every non-carving
// navigation obstacle, kept in slot arrays with free lists and per-slot
// generations so that the handles of removed slots stay invalid; an agent's
// corridor, off-mesh link state and query filter; the path request queue
// served by one budgeted sliced search; the occupied off-mesh links; the
// five obstacle-avoidance parameter sets, the avoidance prediction time and
// the path-search budget. Every handle operation ignores a stale handle
// (getters answer null, false, 0 or a zero vector); none logs. Points and
// velocities from scripts that are not finite are refused (velocities stored
// as zero) so that no NaN reaches a corridor, and so are area costs that are
// not finite (the old cost stays), on which a search would never end and
// hold up every request behind it.
//
// A frame (Simulate) runs ten passes over the active agents: the per-agent
// ones as one job per slice of about ten agents (at most 16), each waited
// for, the shared ones on the calling thread: corridor checks; requests,
// path search, topology and the proximity grid; neighbours and walls;
// corners and steering; avoidance and integration; collisions; the move on
// the navmesh with the height snap; the off-mesh link trigger and traversal;
// the reported velocities. Steering and avoidance read other agents from a
// snapshot taken before their pass, so the result does not depend on the
// worker count.
//
// Threading: main thread, between frame updates. Ownership: the navigation
// manager owns the crowd; the crowd owns its records (AI label), its queries
// and the process-wide table of job-slice queries; the navmesh and height
// query it is initialised over stay the manager's.

#include <cstdint>

#include "Runtime/AI/Crowd/CrowdFrame.h"
#include "Runtime/AI/Crowd/CrowdTypes.h"
#include "Runtime/AI/Crowd/PathRequestSlot.h"
#include "Runtime/AI/Crowd/ProximityGrid.h"

namespace orvex
{
class HeightMeshQuery;
struct CrowdAvoidanceQueries;

// Four 4-byte values, then single-byte fields (the manager sets the last
// three per set).
struct ObstacleAvoidanceParams
{
    float velocityBias = 0.7f;
    float weightDesiredVelocity = 0.2f;
    float weightCurrentVelocity = 0.1f;
    float weightTimeOfImpact = 2.0f;
    uint8_t adaptiveDivisions = 7;
    uint8_t adaptiveRings = 3;
    uint8_t adaptiveDepth = 3;
    uint8_t reserved = 0;
};

class CrowdManager
{
public:
    static constexpr int kParamSetCount = 5;
    static constexpr int kAreaCount = 32;
    static constexpr int kSliceQueryCount = 16;
    static constexpr int kSliceQueryNodes = 500;
    static constexpr int kCrowdQueryMaxNodes = 512;

    CrowdManager();
    ~CrowdManager();
    CrowdManager(const CrowdManager&) = delete;
    CrowdManager& operator=(const CrowdManager&) = delete;

    // Clears, then room for `capacity` agents and obstacles and the five
    // parameter sets at their defaults; false when the capacity is negative.
    bool Init(int capacity);
    int GetCapacity() const { return m_AgentCapacity; }
    int GetObstacleCapacity() const { return m_ObstacleCapacity; }
    // The request slot's query of maxNodes nodes, the crowd query of
    // min(maxNodes, 512) and the job-slice queries; false without a navmesh
    // (the queries are then released) or when a query cannot be made.
    bool InitQueries(const NavMesh* navMesh, const HeightMeshQuery* heightQuery, int maxNodes);
    void Clear();
    const NavMesh* GetNavMesh() const;
    NavMeshQuery* GetCrowdQuery() const { return m_CrowdQuery; }
    static NavMeshQuery* GetSliceQuery(int slice);

    // Sets outside 0-4 read the defaults and are not written.
    ObstacleAvoidanceParams GetObstacleAvoidanceParams(int index) const;
    void SetObstacleAvoidanceParams(int index, const ObstacleAvoidanceParams& params);

    float GetAvoidancePredictionTime() const { return m_AvoidancePredictionTime; }
    void SetAvoidancePredictionTime(float seconds) { m_AvoidancePredictionTime = seconds; }
    int32_t GetPathfindingIterationsPerFrame() const { return m_PathfindingIterationsPerFrame; }
    void SetPathfindingIterationsPerFrame(int32_t iterations) { m_PathfindingIterationsPerFrame = iterations; }

    // One crowd frame; nothing runs (not even the obstacle list) without
    // active agents or without a navmesh.
    void Simulate(float deltaTime);
    void Update(const CrowdFrameContext& context, float deltaTime);
    // Agent slots in use.
    int GetAgentCount() const { return m_AgentsInUse; }
    int GetActiveAgentCount() const { return m_ActiveAgentCount; }
    int GetActiveObstacleCount() const { return m_ActiveObstacleCount; }

    // Agents.
    CrowdHandle AddAgent(const Vector3f& position, uint32_t areaMask, int32_t agentTypeID,
                         const CrowdAgentParams& params);
    void RemoveAgent(CrowdHandle handle);
    CrowdAgent* GetAgent(CrowdHandle handle);
    const CrowdAgent* GetAgent(CrowdHandle handle) const;
    AgentLinkState* GetAgentLinkState(CrowdHandle handle);
    const QueryFilter* GetAgentFilter(CrowdHandle handle) const;
    void SetAgentParameters(CrowdHandle handle, const CrowdAgentParams& params);
    void SetAgentFilter(CrowdHandle handle, uint32_t areaMask, int32_t agentTypeID);
    void SetAgentAreaCost(CrowdHandle handle, int32_t area, float cost);
    void SetAgentAreaCosts(CrowdHandle handle, const float* costs, int count);
    // The default cost of an area (0-31) and every agent's.
    void SetAreaCostForAll(int32_t area, float cost);
    float GetAreaCost(int32_t area) const;
    void InvalidateAgentPath(CrowdHandle handle);
    void SetAgentVelocity(CrowdHandle handle, const Vector3f& velocity);
    void SetAgentStopped(CrowdHandle handle, bool stopped);
    bool IsAgentStopped(CrowdHandle handle) const;
    bool SetAgentDestination(CrowdHandle handle, const Vector3f& point);
    Vector3f GetAgentDestination(CrowdHandle handle) const;
    Vector3f GetAgentSteeringTarget(CrowdHandle handle) const;
    Vector3f GetAgentSurfaceUp(CrowdHandle handle) const;
    bool MoveAgent(CrowdHandle handle, const Vector3f& point);
    bool SetAgentPosition(CrowdHandle handle, const Vector3f& point);
    bool AgentHasPath(CrowdHandle handle) const;
    float GetRemainingDistance(CrowdHandle handle);
    void ResetAgentPath(CrowdHandle handle);
    void SetAgentPath(CrowdHandle handle, const Vector3f& start, const Vector3f& end, const NavMeshPolyRef* path,
                      int count, bool partial);

    // Off-mesh links.
    void CompleteOffMeshLink(CrowdHandle handle);
    void SetAgentLinkRef(CrowdHandle handle, NavMeshPolyRef linkRef);
    bool IsLinkOccupied(NavMeshPolyRef linkRef) const;

    // Obstacles.
    CrowdHandle AddObstacle();
    void SetObstacleTransform(CrowdHandle handle, const Vector3f& position, const Vector3f& velocity);
    void SetObstacleCapsule(CrowdHandle handle, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
                            const Vector3f& axisZ);
    void SetObstacleBox(CrowdHandle handle, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
                        const Vector3f& axisZ);
    void RemoveObstacle(CrowdHandle handle);
    const CrowdObstacle* GetObstacle(CrowdHandle handle) const;
    int GetObstacleCount() const { return m_ObstaclesInUse; }

    // Frame passes of the main thread.
    void RebuildActiveLists();
    void RebuildActiveObstacleList();
    bool RequestMoveTarget(int agentIndex, const Vector3f& point);
    void UpdatePathRequests();
    void OptimizeTopologyOfOneAgent(float deltaTime);
    void TriggerOffMeshLinks(float deltaTime);
    void TraverseOffMeshLinks(float deltaTime);
    void ReleaseAgentLink(int agentIndex, bool jumpToEnd);
    void SyncMainThread(float deltaTime);
    void PrepareProximityGrid();
    void FillProximityGrid();

    // For tests and tools.
    PathRequestSlot& GetPathRequestSlot() { return m_PathRequestSlot; }
    uint32_t GetPathRequestId() const { return m_PathRequestId; }
    int GetPathQueueLength() const { return m_PathQueueLength; }
    int32_t GetPathQueueEntry(int i) const { return m_PathQueue[uint32_t(i)]; }
    int GetAgentFreeListHead() const { return m_AgentFreeHead; }
    int GetObstacleFreeListHead() const { return m_ObstacleFreeHead; }
    CrowdAgent& GetAgentAt(int index) { return m_Agents[uint32_t(index)]; }
    int32_t GetActiveAgentIndex(int i) const { return m_ActiveAgents[uint32_t(i)]; }
    int GetOccupiedLinkCount() const { return int(m_OccupiedLinks.size()); }
    const ProximityGrid& GetProximityGrid() const { return m_Grid; }
    // The slices of the last frame.
    int GetLastSliceCount() const { return m_LastSliceCount; }

private:
    int AgentIndex(CrowdHandle handle) const;
    int ObstacleIndex(CrowdHandle handle) const;
    bool GrowAgents(int capacity);
    bool GrowObstacles(int capacity);
    void InvalidateAgentPathAt(int index);
    void RemoveFromQueue(int agentIndex);
    void CancelSearch();
    NavMeshPolyRef FindAgentPolygon(const CrowdAgent& agent, const QueryFilter& filter, const Vector3f& centre,
                                    Vector3f& point) const;
    void PutOnHeightSurface(Vector3f& point) const;
    void AddOccupiedLink(NavMeshPolyRef linkRef);
    void RemoveOccupiedLink(NavMeshPolyRef linkRef);
    void ReleaseQueries();
    void TakeSnapshot();
    static void FreeAvoidanceQueries(CrowdAvoidanceQueries* queries);

    int32_t m_AgentCapacity = 0;
    int32_t m_AgentFreeHead = 0;
    int32_t m_ActiveAgentCount = 0;
    int32_t m_ObstacleCapacity = 0;
    int32_t m_ObstacleFreeHead = 0;
    int32_t m_ActiveObstacleCount = 0;
    QueryFilter m_DefaultFilter;
    dynamic_array<CrowdAgent> m_Agents;
    dynamic_array<AgentLinkState> m_LinkStates;
    dynamic_array<QueryFilter> m_Filters;
    dynamic_array<NavMeshPolyRef> m_PathScratch;
    dynamic_array<CrowdObstacle> m_Obstacles;
    dynamic_array<int32_t> m_PathQueue;
    dynamic_array<int32_t> m_ActiveAgents;
    dynamic_array<int32_t> m_ActiveObstacles;
    PathRequestSlot m_PathRequestSlot;
    ObstacleAvoidanceParams m_Params[kParamSetCount];
    // Sorted.
    dynamic_array<NavMeshPolyRef> m_OccupiedLinks;
    float m_AvoidancePredictionTime = 2.0f;
    int32_t m_PathfindingIterationsPerFrame = 100;
    uint32_t m_PathRequestId = 0;
    int32_t m_PathQueueLength = 0;
    NavMeshQuery* m_CrowdQuery = nullptr;
    const HeightMeshQuery* m_HeightQuery = nullptr;
    int32_t m_AgentsInUse = 0;
    int32_t m_ObstaclesInUse = 0;
    ProximityGrid m_Grid;
    dynamic_array<CrowdAgentSnapshot> m_Snapshot;
    // One avoidance query per slice, made on the first frame.
    CrowdAvoidanceQueries* m_AvoidanceQueries = nullptr;
    int32_t m_LastSliceCount = 0;
};
} // namespace orvex
