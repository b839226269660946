#pragma once

// The least form of the crowd simulation the navigation manager drives: its
// agent capacity, the five obstacle-avoidance parameter sets, the avoidance
// prediction time and path-search budget, the default area costs, the
// obstacle handles and a frame update that has nothing to move while no
// agent exists. The crowd of the navigation agents replaces it.
//
// Threading: main thread. Ownership: the navigation manager owns the crowd;
// the navmesh and height query it is initialised over stay the manager's.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

namespace orvex
{
class NavMesh;
class HeightMeshQuery;

// Four 4-byte values, then single-byte fields (the manager sets the first
// three).
struct ObstacleAvoidanceParams
{
    float velocityBias = 0.4f;
    float weightDesiredVelocity = 2.0f;
    float weightCurrentVelocity = 0.75f;
    float weightTimeOfImpact = 2.5f;
    uint8_t adaptiveDivisions = 7;
    uint8_t adaptiveRings = 2;
    uint8_t adaptiveDepth = 5;
    uint8_t reserved = 0;
};

class CrowdManager
{
public:
    static constexpr int kParamSetCount = 5;
    static constexpr int kAreaCount = 32;

    CrowdManager();
    ~CrowdManager();
    CrowdManager(const CrowdManager&) = delete;
    CrowdManager& operator=(const CrowdManager&) = delete;

    // Room for `capacity` agents and the five parameter sets at their
    // defaults; false when the capacity is not positive.
    bool Prepare(int capacity);
    int GetCapacity() const { return m_Capacity; }
    // Over a navmesh and height query with a search-node budget; false
    // without a navmesh or with no nodes.
    bool Initialize(const NavMesh* navMesh, const HeightMeshQuery* heightQuery, int maxNodes);
    const NavMesh* GetNavMesh() const { return m_NavMesh; }

    // Sets outside 0-4 read the defaults and are not written.
    ObstacleAvoidanceParams GetObstacleAvoidanceParams(int index) const;
    void SetObstacleAvoidanceParams(int index, const ObstacleAvoidanceParams& params);

    float GetAvoidancePredictionTime() const { return m_AvoidancePredictionTime; }
    void SetAvoidancePredictionTime(float seconds) { m_AvoidancePredictionTime = seconds; }
    int32_t GetPathfindingIterationsPerFrame() const { return m_PathfindingIterationsPerFrame; }
    void SetPathfindingIterationsPerFrame(int32_t iterations) { m_PathfindingIterationsPerFrame = iterations; }

    // No agents: nothing moves.
    void Update(float deltaTime);
    int GetAgentCount() const { return 0; }

    // Obstacles: a handle (never 0) per added obstacle, 0 when none is free.
    uint64_t AddObstacle();
    void RemoveObstacle(uint64_t handle);
    int GetObstacleCount() const { return m_ObstacleCount; }

    // The default cost of an area for new agents (index 0-31).
    void SetAreaCost(int32_t area, float cost);
    float GetAreaCost(int32_t area) const;

private:
    int m_Capacity = 0;
    const NavMesh* m_NavMesh = nullptr;
    const HeightMeshQuery* m_HeightQuery = nullptr;
    ObstacleAvoidanceParams m_Params[kParamSetCount];
    float m_AvoidancePredictionTime = 2.0f;
    int32_t m_PathfindingIterationsPerFrame = 100;
    float m_AreaCosts[kAreaCount];
    uint64_t m_NextObstacleHandle = 1;
    int m_ObstacleCount = 0;
};
} // namespace orvex
