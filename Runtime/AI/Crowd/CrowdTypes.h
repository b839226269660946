#pragma once

// The records of the crowd: the 64-bit handles of agent and obstacle slots
// (kind, slot index and the slot's generation), the parameter block an agent
// component pushes, the wall segments around an agent, the agent record with
// its corridor, its off-mesh link state and the obstacle record. The query
// filter of every crowd search is the navmesh query's own filter.
//
// Threading: plain records; the crowd manager says who writes them when.
// Ownership: an agent's corridor owns its path array (AI label).

#include <cmath>
#include <cstdint>

#include "Runtime/AI/Crowd/PathCorridor.h"

namespace orvex
{
typedef NavQueryFilter QueryFilter;

// Whether every component is finite: points and velocities from scripts
// must be before the crowd keeps them.
inline bool IsFiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Kind in bits 0-3 (1 agent, 2 obstacle), slot index in bits 4-35, the
// slot's 16-bit generation from bit 36; 0 is no handle.
typedef uint64_t CrowdHandle;

enum : uint32_t
{
    kCrowdAgentHandle = 1,
    kCrowdObstacleHandle = 2,
};

inline CrowdHandle MakeCrowdHandle(uint32_t kind, uint32_t index, uint16_t generation)
{
    const uint32_t low = index * 16u + kind;
    const uint32_t high = (uint32_t(generation) << 4) | (index >> 28);
    return (uint64_t(high) << 32) | low;
}
inline uint32_t CrowdHandleKind(CrowdHandle handle)
{
    return uint32_t(handle) & 0xFu;
}
inline uint32_t CrowdHandleIndex(CrowdHandle handle)
{
    return (uint32_t(handle) >> 4) | (uint32_t(handle >> 32) << 28);
}
inline uint16_t CrowdHandleGeneration(CrowdHandle handle)
{
    return uint16_t(uint32_t(handle >> 32) >> 4);
}

enum : uint8_t
{
    kCrowdUpdateObstacleAvoidance = 1,
    kCrowdUpdateAutoTraverseOffMeshLinks = 2,
    kCrowdUpdateAutoBraking = 4,
    kCrowdUpdateAutoRepath = 8,
};

struct CrowdAgentParams
{
    float radius = 0.5f;
    float height = 2.0f;
    float acceleration = 8.0f;
    float speed = 3.5f;
    float stoppingDistance = 0.0f;
    // 99 minus the component's avoidance priority: larger is more important.
    uint8_t priority = 49;
    uint8_t updateFlags = 0;
    uint8_t obstacleAvoidanceType = 0;
};

struct LocalBoundarySegment
{
    Vector3f start;
    Vector3f end;
    float distance;
};

struct LocalBoundary
{
    static constexpr int kMaxSegments = 8;
    // FLT_MAX in every component while empty.
    Vector3f centre;
    NavMeshPolyRef polyRef = 0;
    float range = 0.0f;
    LocalBoundarySegment segments[kMaxSegments];
    int32_t segmentCount = 0;

    LocalBoundary() { Clear(); }
    void Clear();
    // Up to 8 wall segments within `range` (horizontally) of pos, nearest
    // first, from at most 16 polygons around ref of 18 edges each; ref 0
    // empties the boundary.
    void Update(NavMeshPolyRef ref, const Vector3f& pos, float range, NavMeshQuery& query, const QueryFilter& filter);
};

struct CrowdNeighbour
{
    CrowdHandle handle;
    float timeToContact;
};

enum : uint8_t
{
    kCrowdTargetNone = 0,
    kCrowdTargetQueued = 1,
    kCrowdTargetSearching = 2,
};

enum : uint8_t
{
    kCrowdAgentIdle = 0,
    kCrowdAgentWalking = 1,
    kCrowdAgentOnLink = 2,
    kCrowdAgentWaitingAtLink = 3,
};

enum : uint8_t
{
    kCrowdAgentInUse = 1,
    kCrowdAgentBraking = 2,
    kCrowdAgentRequestPending = 4,
    kCrowdAgentStopped = 8,
    kCrowdAgentDestinationRequested = 16,
    kCrowdAgentRequestAgain = 32,
};

struct CrowdAgent
{
    static constexpr int kMaxNeighbours = 8;
    static constexpr int kMaxCorners = 4;

    PathCorridor corridor;
    LocalBoundary boundary;
    CrowdAgentParams params;
    CrowdNeighbour neighbours[kMaxNeighbours];
    // While the slot is free: the index of the next free slot.
    int32_t neighbourCount = 0;
    NavMeshPolyRef cornerPolys[kMaxCorners];
    Vector3f cornerPoints[kMaxCorners];
    // kCornerStart, kCornerEnd, kCornerOffMesh.
    uint8_t cornerFlags[kMaxCorners];
    int32_t cornerCount = 0;
    Vector3f npos = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f disp = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f dvel = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f vel = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f nvel = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f reportedVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    // -1: not known.
    float remainingDistance = -1.0f;
    float topologyTimer = 0.0f;
    float desiredSpeed = 0.0f;
    Vector3f requestedDestination = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f projectedDestination = Vector3f(0.0f, 0.0f, 0.0f);
    NavMeshPolyRef targetRef = 0;
    uint8_t targetState = kCrowdTargetNone;
    uint8_t state = kCrowdAgentIdle;
    uint8_t flags = 0;
    uint16_t generation = 1;

    bool InUse() const { return (flags & kCrowdAgentInUse) != 0; }
};

struct AgentLinkState
{
    Vector3f startPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f linkStart = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f linkEnd = Vector3f(0.0f, 0.0f, 0.0f);
    float progress = 0.0f;
    NavMeshPolyRef linkRef = 0;
    float linkLength = 0.0f;
};

enum : int32_t
{
    kCrowdObstacleFree = 0,
    kCrowdObstacleCapsule = 1,
    kCrowdObstacleBox = 2,
};

struct CrowdObstacle
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f velocity = Vector3f(0.0f, 0.0f, 0.0f);
    // Box: half extents; capsule: radius in x and z, half height in y.
    Vector3f extents = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f worldHalfExtents = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f axisX = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f axisY = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f axisZ = Vector3f(0.0f, 0.0f, 0.0f);
    int32_t shape = kCrowdObstacleFree;
    int32_t nextFree = 0;
    uint16_t generation = 1;
};

} // namespace orvex
