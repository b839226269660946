/*
 * Keeps the crowd's agent and obstacle slots and the navmesh queries its frame works with. Slots
 * live in arrays that can grow, with unused ones chained into a free list by index; a handle
 * carries the kind, index and generation, and is checked against the slot before use. Init empties
 * everything, queries included, so InitQueries has to come after it. The active lists are
 * snapshots of the slots in use and must be rebuilt after slots are taken or freed, before a pass
 * relies on them.
 */
#include "Runtime/AI/CrowdManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/AI/Crowd/CrowdAgentPasses.h"
#include "Runtime/AI/HeightMeshQuery.h"

namespace orvex
{
namespace
{
// The job slices of the crowd frame each use one of these; they are shared
// by every crowd of the process.
NavMeshQuery* s_SliceQueries[CrowdManager::kSliceQueryCount] = {};

// Iterates by reference so the shared entries themselves become null; GetSliceQuery then answers
// null until InitQueries fills them again.
void ReleaseSliceQueries()
{
    for (NavMeshQuery*& query : s_SliceQueries)
    {
        if (query != nullptr)
            ORVEX_DELETE(query, kMemAI);
        query = nullptr;
    }
}

// A query object can exist although its node pool could not be set up, so both are tested before a
// search may use it.
bool QueryUsable(const NavMeshQuery* query)
{
    return query != nullptr && query->GetMainNodePool() != nullptr && query->GetMainNodePool()->IsValid();
}
} // namespace

CrowdManager::CrowdManager()
    : m_Agents(kMemAI), m_LinkStates(kMemAI), m_Filters(kMemAI), m_PathScratch(kMemAI), m_Obstacles(kMemAI),
      m_PathQueue(kMemAI), m_ActiveAgents(kMemAI), m_ActiveObstacles(kMemAI), m_OccupiedLinks(kMemAI),
      m_Snapshot(kMemAI)
{
}

CrowdManager::~CrowdManager()
{
    // Clear keeps the memory of the occupied links for reuse, so it is given back separately here.
    Clear();
    m_OccupiedLinks.clear_dealloc();
    m_PathRequestSlot.Release();
    FreeAvoidanceQueries(m_AvoidanceQueries);
}

NavMeshQuery* CrowdManager::GetSliceQuery(int slice)
{
    return slice >= 0 && slice < kSliceQueryCount ? s_SliceQueries[slice] : nullptr;
}

bool CrowdManager::Init(int capacity)
{
    if (capacity < 0)
        return false;
    Clear();
    for (ObstacleAvoidanceParams& params : m_Params)
        params = ObstacleAvoidanceParams();
    m_DefaultFilter = QueryFilter();
    m_PathScratch.reserve(32);
    return GrowAgents(capacity) && GrowObstacles(capacity);
}

// Can be called at any stage of a partly finished InitQueries, since null entries are skipped and
// all pointers end up null. The pending request id is dropped too, because its search went away
// with the slot's query.
void CrowdManager::ReleaseQueries()
{
    if (m_CrowdQuery != nullptr)
        ORVEX_DELETE(m_CrowdQuery, kMemAI);
    m_CrowdQuery = nullptr;
    m_PathRequestSlot.Release();
    m_PathRequestId = 0;
    ReleaseSliceQueries();
    // No corridor may keep reading a navmesh the crowd no longer works on.
    for (CrowdAgent& agent : m_Agents)
        agent.corridor.navMesh = nullptr;
}

bool CrowdManager::InitQueries(const NavMesh* navMesh, const HeightMeshQuery* heightQuery, int maxNodes)
{
    ReleaseQueries();
    // Stored before the navmesh check, so the height query is replaced even when no navmesh is
    // given.
    m_HeightQuery = heightQuery;
    if (navMesh == nullptr || maxNodes <= 0)
        return false;
    if (!m_PathRequestSlot.Init(navMesh, maxNodes))
        return false;
    // The path slot gets the full node count, while this query is capped.
    m_CrowdQuery = ORVEX_NEW(NavMeshQuery, kMemAI, navMesh, std::min(maxNodes, kCrowdQueryMaxNodes));
    if (!QueryUsable(m_CrowdQuery))
    {
        ReleaseQueries();
        return false;
    }
    for (NavMeshQuery*& query : s_SliceQueries)
    {
        query = ORVEX_NEW(NavMeshQuery, kMemAI, navMesh, kSliceQueryNodes);
        if (!QueryUsable(query))
        {
            ReleaseQueries();
            return false;
        }
    }
    // Corridors receive the navmesh only once every query exists, so a failed set-up leaves them
    // all at null.
    for (CrowdAgent& agent : m_Agents)
        agent.corridor.navMesh = navMesh;
    return true;
}

void CrowdManager::Clear()
{
    m_DefaultFilter = QueryFilter();
    m_Agents.clear_dealloc();
    m_LinkStates.clear_dealloc();
    m_Filters.clear_dealloc();
    m_Obstacles.clear_dealloc();
    m_PathQueue.clear_dealloc();
    m_ActiveAgents.clear_dealloc();
    m_ActiveObstacles.clear_dealloc();
    m_OccupiedLinks.clear();
    // The agents are already gone here, so the corridor loop inside ReleaseQueries has nothing to
    // visit.
    ReleaseQueries();
    // With capacity and free head both 0 the list reads as exhausted, and the next slot taken
    // makes the array grow.
    m_AgentCapacity = m_AgentFreeHead = m_ActiveAgentCount = 0;
    m_ObstacleCapacity = m_ObstacleFreeHead = m_ActiveObstacleCount = 0;
    m_PathQueueLength = 0;
    m_AgentsInUse = m_ObstaclesInUse = 0;
}

const NavMesh* CrowdManager::GetNavMesh() const
{
    return m_CrowdQuery != nullptr ? m_CrowdQuery->GetNavMesh() : nullptr;
}

ObstacleAvoidanceParams CrowdManager::GetObstacleAvoidanceParams(int index) const
{
    if (index < 0 || index >= kParamSetCount)
        return ObstacleAvoidanceParams();
    return m_Params[index];
}

void CrowdManager::SetObstacleAvoidanceParams(int index, const ObstacleAvoidanceParams& params)
{
    if (index >= 0 && index < kParamSetCount)
        m_Params[index] = params;
}

// Slots.

bool CrowdManager::GrowAgents(int capacity)
{
    if (capacity <= m_AgentCapacity)
        return true;
    // Only for an exhausted free list: the head is set to the first new slot, and free slots still
    // chained would be lost. Growing from 4 to 8 links slot 4 to 5, 5 to 6, 6 to 7 and 7 to 8,
    // where 8, the capacity, marks the end. The arrays may move, so agent pointers must not be
    // held across this call.
    const uint32_t old = uint32_t(m_AgentCapacity);
    m_Agents.resize_initialized(uint32_t(capacity));
    m_LinkStates.resize_initialized(uint32_t(capacity));
    m_Filters.resize_initialized(uint32_t(capacity));
    m_PathQueue.resize_initialized(uint32_t(capacity));
    m_ActiveAgents.resize_initialized(uint32_t(capacity));
    for (uint32_t i = old; i < uint32_t(capacity); ++i)
    {
        CrowdAgent& agent = m_Agents[i];
        agent.flags = 0;
        // While a slot is free, this field holds the index of the next free slot instead of a
        // neighbour count.
        agent.neighbourCount = int32_t(i + 1);
        agent.generation = 1;
        // Null until InitQueries has succeeded, which then sets it on all slots.
        agent.corridor.navMesh = GetNavMesh();
        m_LinkStates[i].linkRef = 0;
    }
    m_AgentFreeHead = int32_t(old);
    m_AgentCapacity = capacity;
    return true;
}

bool CrowdManager::GrowObstacles(int capacity)
{
    if (capacity <= m_ObstacleCapacity)
        return true;
    // Works as GrowAgents does, with a link field of its own, and likewise expects an exhausted
    // free list.
    const uint32_t old = uint32_t(m_ObstacleCapacity);
    m_Obstacles.resize_initialized(uint32_t(capacity));
    m_ActiveObstacles.resize_initialized(uint32_t(capacity));
    for (uint32_t i = old; i < uint32_t(capacity); ++i)
    {
        m_Obstacles[i].shape = kCrowdObstacleFree;
        m_Obstacles[i].nextFree = int32_t(i + 1);
        m_Obstacles[i].generation = 1;
    }
    m_ObstacleFreeHead = int32_t(old);
    m_ObstacleCapacity = capacity;
    return true;
}

// Turns a handle into a slot index, or -1 when it is of another kind, lies beyond the array or
// belongs to an earlier use of the slot.
int CrowdManager::AgentIndex(CrowdHandle handle) const
{
    if (CrowdHandleKind(handle) != kCrowdAgentHandle)
        return -1;
    const uint32_t index = CrowdHandleIndex(handle);
    if (index >= uint32_t(m_AgentCapacity))
        return -1;
    const CrowdAgent& agent = m_Agents[index];
    // A slot that is not in use answers no handle, whatever its generation.
    if (agent.generation != CrowdHandleGeneration(handle) || !agent.InUse())
        return -1;
    return int(index);
}

int CrowdManager::ObstacleIndex(CrowdHandle handle) const
{
    if (CrowdHandleKind(handle) != kCrowdObstacleHandle)
        return -1;
    const uint32_t index = CrowdHandleIndex(handle);
    if (index >= uint32_t(m_ObstacleCapacity))
        return -1;
    const CrowdObstacle& obstacle = m_Obstacles[index];
    if (obstacle.generation != CrowdHandleGeneration(handle) || obstacle.shape == kCrowdObstacleFree)
        return -1;
    return int(index);
}

// Lists the used slots in ascending index order and collects the off-mesh links their agents
// occupy. The list is as long as the agent array, so it cannot overflow.
void CrowdManager::RebuildActiveLists()
{
    m_ActiveAgentCount = 0;
    m_OccupiedLinks.clear();
    for (int32_t i = 0; i < m_AgentCapacity; ++i)
        if (m_Agents[uint32_t(i)].InUse())
        {
            m_ActiveAgents[uint32_t(m_ActiveAgentCount++)] = i;
            if (m_LinkStates[uint32_t(i)].linkRef != 0)
                AddOccupiedLink(m_LinkStates[uint32_t(i)].linkRef);
        }
}

void CrowdManager::RebuildActiveObstacleList()
{
    m_ActiveObstacleCount = 0;
    for (int32_t i = 0; i < m_ObstacleCapacity; ++i)
        if (m_Obstacles[uint32_t(i)].shape != kCrowdObstacleFree)
            m_ActiveObstacles[uint32_t(m_ActiveObstacleCount++)] = i;
}

// Spends at most one topology search per call, on the agent that has waited longest. It walks the
// active list, so RebuildActiveLists has to run first.
void CrowdManager::OptimizeTopologyOfOneAgent(float deltaTime)
{
    int best = -1;
    // Timers at or below 0.5 do not qualify. With timers of 0.7 and 0.9 the second agent is served
    // and reset, and the first keeps its 0.7 for the next call; on a tie the lower index wins.
    float bestTime = 0.5f;
    for (int32_t i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int index = m_ActiveAgents[uint32_t(i)];
        CrowdAgent& agent = m_Agents[uint32_t(index)];
        if (agent.state != kCrowdAgentWalking || agent.corridor.pathCount <= 2)
            continue;
        agent.topologyTimer += deltaTime;
        if (agent.topologyTimer > bestTime)
        {
            bestTime = agent.topologyTimer;
            best = index;
        }
    }
    if (best < 0 || m_CrowdQuery == nullptr)
        return;
    CrowdAgent& agent = m_Agents[uint32_t(best)];
    agent.corridor.OptimizePathTopology(*m_CrowdQuery, m_Filters[uint32_t(best)]);
    agent.topologyTimer = 0.0f;
}

// Obstacles.

CrowdHandle CrowdManager::AddObstacle()
{
    // A head equal to the capacity means no free slot. Doubling takes the capacity from 0 to 1, 2,
    // 4 and so on.
    if (m_ObstacleFreeHead == m_ObstacleCapacity && !GrowObstacles(std::max(m_ObstacleCapacity * 2, 1)))
        return 0;
    const uint32_t index = uint32_t(m_ObstacleFreeHead);
    CrowdObstacle& obstacle = m_Obstacles[index];
    // The link has to be read before the slot is reset below, or the rest of the free list would
    // be lost.
    m_ObstacleFreeHead = obstacle.nextFree;
    // Carried across the reset, so handles from the slot's earlier use still fail to match.
    const uint16_t generation = obstacle.generation;
    obstacle = CrowdObstacle();
    obstacle.generation = generation;
    obstacle.nextFree = 0;
    obstacle.shape = kCrowdObstacleCapsule;
    ++m_ObstaclesInUse;
    return MakeCrowdHandle(kCrowdObstacleHandle, index, generation);
}

// The pointer is for short use: adding an obstacle may move the array, and removing this one frees
// its slot.
const CrowdObstacle* CrowdManager::GetObstacle(CrowdHandle handle) const
{
    const int index = ObstacleIndex(handle);
    return index >= 0 ? &m_Obstacles[uint32_t(index)] : nullptr;
}

namespace
{
Vector3f Abs(const Vector3f& v)
{
    return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}
} // namespace

void CrowdManager::SetObstacleTransform(CrowdHandle handle, const Vector3f& position, const Vector3f& velocity)
{
    const int index = ObstacleIndex(handle);
    // A position that is not finite drops the whole update and the old values stay; a bad velocity
    // alone only becomes zero.
    if (index < 0 || !IsFiniteVector(position))
        return;
    CrowdObstacle& obstacle = m_Obstacles[uint32_t(index)];
    obstacle.position = position;
    obstacle.velocity = IsFiniteVector(velocity) ? velocity : Vector3f(0.0f, 0.0f, 0.0f);
}

void CrowdManager::SetObstacleCapsule(CrowdHandle handle, const Vector3f& extents, const Vector3f& axisX,
                                      const Vector3f& axisY, const Vector3f& axisZ)
{
    const int index = ObstacleIndex(handle);
    if (index < 0 || !IsFiniteVector(extents) || !IsFiniteVector(axisX) || !IsFiniteVector(axisY) ||
        !IsFiniteVector(axisZ))
        return;
    CrowdObstacle& obstacle = m_Obstacles[uint32_t(index)];
    obstacle.shape = kCrowdObstacleCapsule;
    obstacle.extents = extents;
    obstacle.axisX = axisX;
    obstacle.axisY = axisY;
    obstacle.axisZ = axisZ;
    // The y extent includes the round caps, so h is half the length of the inner segment, and 0
    // when the shape is just a sphere. Extents (0.5, 1, 0.25) give r 0.5 and h 0.5: upright the
    // world box is (0.5, 1, 0.5), lying along x it is (1, 0.5, 0.5).
    const float r = std::max(extents.x, extents.z);
    const float h = std::max(extents.y - r, 0.0f);
    const Vector3f up = Abs(axisY);
    obstacle.worldHalfExtents = Vector3f(r + h * up.x, r + h * up.y, r + h * up.z);
}

void CrowdManager::SetObstacleBox(CrowdHandle handle, const Vector3f& extents, const Vector3f& axisX,
                                  const Vector3f& axisY, const Vector3f& axisZ)
{
    const int index = ObstacleIndex(handle);
    if (index < 0 || !IsFiniteVector(extents) || !IsFiniteVector(axisX) || !IsFiniteVector(axisY) ||
        !IsFiniteVector(axisZ))
        return;
    CrowdObstacle& obstacle = m_Obstacles[uint32_t(index)];
    obstacle.shape = kCrowdObstacleBox;
    obstacle.extents = extents;
    obstacle.axisX = axisX;
    obstacle.axisY = axisY;
    obstacle.axisZ = axisZ;
    // Sums the reach of the three axes along each world direction. Extents (2, 1, 1) turned 45
    // degrees about y give about (2.12, 1, 2.12).
    obstacle.worldHalfExtents = Abs(axisX) * extents.x + Abs(axisY) * extents.y + Abs(axisZ) * extents.z;
}

void CrowdManager::RemoveObstacle(CrowdHandle handle)
{
    const int index = ObstacleIndex(handle);
    if (index < 0)
        return;
    CrowdObstacle& obstacle = m_Obstacles[uint32_t(index)];
    // Makes every handle to this use of the slot stale at once. The slot goes to the front of the
    // free list, so the next AddObstacle reuses it first.
    ++obstacle.generation;
    obstacle.shape = kCrowdObstacleFree;
    obstacle.nextFree = m_ObstacleFreeHead;
    m_ObstacleFreeHead = index;
    --m_ObstaclesInUse;
}
} // namespace orvex
