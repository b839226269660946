// The agent operations the navigation agent component calls: adding and
// removing agents, their parameters, filters and area costs, velocity,
// stopping, destinations and positions, and what the component reads back.

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/AI/Crowd/CrowdAgentPasses.h"
#include "Runtime/AI/CrowdManager.h"
#include "Runtime/AI/HeightMeshQuery.h"

namespace orvex
{

// Without a height query the point keeps the height it came with.
void CrowdManager::PutOnHeightSurface(Vector3f& point) const
{
    if (m_HeightQuery != nullptr)
        m_HeightQuery->GetHeight(point);
}

// Returns 0 when the position is not finite, no polygon is found or the pool cannot grow. Nothing
// in the pool changes before the polygon is found.
CrowdHandle CrowdManager::AddAgent(const Vector3f& position, uint32_t areaMask, int32_t agentTypeID,
                                   const CrowdAgentParams& params)
{
    if (m_CrowdQuery == nullptr || !IsFiniteVector(position))
        return 0;
    // The copy brings the current default area costs along; only the mask and the agent type are
    // the caller's.
    QueryFilter filter = m_DefaultFilter;
    filter.allowedFlags = areaMask;
    filter.agentTypeID = agentTypeID;
    // The polygon search takes an agent, so a temporary one carries the parameters until a slot is
    // claimed.
    CrowdAgent probe;
    probe.params = params;
    Vector3f point;
    const NavMeshPolyRef ref = FindAgentPolygon(probe, filter, position, point);
    if (ref == 0)
        return 0;
    PutOnHeightSurface(point);
    // A free head equal to the capacity means that no slot is free. Growth doubles the pool, with
    // a minimum of one: 0 becomes 1, 4 becomes 8.
    if (m_AgentFreeHead == m_AgentCapacity && !GrowAgents(std::max(m_AgentCapacity * 2, 1)))
        return 0;
    const int index = m_AgentFreeHead;
    CrowdAgent& agent = m_Agents[uint32_t(index)];
    // While a slot is free, its neighbour count holds the index of the next free slot. It has to
    // be read here, before the count is reset for the new agent.
    m_AgentFreeHead = agent.neighbourCount;
    agent.corridor.Init(GetNavMesh());
    agent.corridor.Reset(ref, point);
    m_Filters[uint32_t(index)] = filter;
    agent.boundary.Clear();
    agent.neighbourCount = 0;
    agent.cornerCount = 0;
    agent.npos = point;
    agent.disp = agent.dvel = agent.vel = agent.nvel = agent.reportedVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    agent.topologyTimer = 0.0f;
    agent.desiredSpeed = 0.0f;
    // A negative distance means that no value is cached, so GetRemainingDistance works it out.
    agent.remainingDistance = -1.0f;
    agent.flags = kCrowdAgentInUse;
    agent.targetRef = 0;
    agent.targetState = kCrowdTargetNone;
    agent.state = kCrowdAgentIdle;
    agent.requestedDestination = point;
    agent.projectedDestination = point;
    agent.params = params;
    m_LinkStates[uint32_t(index)] = AgentLinkState();
    ++m_AgentsInUse;
    // The generation is the one field deliberately carried over from the slot's last use: it tells
    // this agent's handle apart from earlier ones for the same index.
    return MakeCrowdHandle(kCrowdAgentHandle, uint32_t(index), agent.generation);
}

// An unknown or stale handle is ignored. The link is released first, while the slot still belongs
// to the agent.
void CrowdManager::RemoveAgent(CrowdHandle handle)
{
    const int index = AgentIndex(handle);
    if (index < 0)
        return;
    ReleaseAgentLink(index, false);
    CrowdAgent& agent = m_Agents[uint32_t(index)];
    agent.flags &= uint8_t(~kCrowdAgentInUse);
    agent.corridor.path.clear();
    agent.corridor.pathCount = 0;
    // Pushes the slot on the front of the free list, so it is the next one AddAgent hands out.
    agent.neighbourCount = m_AgentFreeHead;
    m_AgentFreeHead = index;
    if (agent.targetState != kCrowdTargetNone)
    {
        // Search and queue entries refer to the slot, so they must go before another agent can
        // take it over.
        if (agent.targetState == kCrowdTargetSearching)
            CancelSearch();
        RemoveFromQueue(index);
        agent.targetState = kCrowdTargetNone;
    }
    // Makes existing handles to this slot stale.
    ++agent.generation;
    --m_AgentsInUse;
}

// The pointer refers to a pool slot, which a later agent may reuse after RemoveAgent, so keep the
// handle rather than the pointer.
CrowdAgent* CrowdManager::GetAgent(CrowdHandle handle)
{
    const int index = AgentIndex(handle);
    return index >= 0 ? &m_Agents[uint32_t(index)] : nullptr;
}

const CrowdAgent* CrowdManager::GetAgent(CrowdHandle handle) const
{
    const int index = AgentIndex(handle);
    return index >= 0 ? &m_Agents[uint32_t(index)] : nullptr;
}

const QueryFilter* CrowdManager::GetAgentFilter(CrowdHandle handle) const
{
    const int index = AgentIndex(handle);
    return index >= 0 ? &m_Filters[uint32_t(index)] : nullptr;
}

void CrowdManager::SetAgentParameters(CrowdHandle handle, const CrowdAgentParams& params)
{
    if (CrowdAgent* agent = GetAgent(handle))
        agent->params = params;
}

// A new agent type needs a fresh place on the mesh, while a new mask alone only makes the current
// path out of date. Passing the values already stored does nothing.
void CrowdManager::SetAgentFilter(CrowdHandle handle, uint32_t areaMask, int32_t agentTypeID)
{
    const int index = AgentIndex(handle);
    if (index < 0)
        return;
    CrowdAgent& agent = m_Agents[uint32_t(index)];
    QueryFilter& filter = m_Filters[uint32_t(index)];
    if (filter.agentTypeID != agentTypeID)
    {
        filter.agentTypeID = agentTypeID;
        filter.allowedFlags = areaMask;
        Vector3f point;
        // The filter is updated before this search because the search uses it. The old path is
        // then dropped, as it was found for the other agent type.
        const NavMeshPolyRef ref = FindAgentPolygon(agent, filter, agent.npos, point);
        agent.corridor.Reset(ref, point);
        agent.corridor.flags &= uint8_t(~kCorridorPathValid);
        agent.state = kCrowdAgentIdle;
        agent.remainingDistance = -1.0f;
    }
    else if (filter.allowedFlags != areaMask)
    {
        filter.allowedFlags = areaMask;
        InvalidateAgentPathAt(index);
    }
}

void CrowdManager::SetAgentAreaCost(CrowdHandle handle, int32_t area, float cost)
{
    const int index = AgentIndex(handle);
    if (index < 0 || area < 0 || area >= kAreaCount || !std::isfinite(cost))
        return;
    float& stored = m_Filters[uint32_t(index)].costPerArea[area];
    // An unchanged cost leaves the path valid and avoids a needless new search.
    if (stored != cost)
    {
        stored = cost;
        InvalidateAgentPathAt(index);
    }
}

void CrowdManager::SetAgentAreaCosts(CrowdHandle handle, const float* costs, int count)
{
    const int index = AgentIndex(handle);
    if (index < 0 || costs == nullptr)
        return;
    float* stored = m_Filters[uint32_t(index)].costPerArea;
    // Takes at most kAreaCount entries; an entry that is not finite leaves its stored cost alone.
    for (int i = 0; i < std::min(count, int(kAreaCount)); ++i)
        if (std::isfinite(costs[i]))
            stored[i] = costs[i];
}

void CrowdManager::SetAreaCostForAll(int32_t area, float cost)
{
    if (area < 0 || area >= kAreaCount || !std::isfinite(cost))
        return;
    // Agents added later get this cost through the default filter that AddAgent copies.
    m_DefaultFilter.costPerArea[area] = cost;
    for (int32_t i = 0; i < m_AgentCapacity; ++i)
    {
        float& stored = m_Filters[uint32_t(i)].costPerArea[area];
        // Free slots are skipped because AddAgent overwrites their filter anyway.
        if (m_Agents[uint32_t(i)].InUse() && stored != cost)
        {
            stored = cost;
            InvalidateAgentPathAt(i);
        }
    }
}

// Reads the default cost, not that of a particular agent, and answers 1 for an area out of range.
float CrowdManager::GetAreaCost(int32_t area) const
{
    return area >= 0 && area < kAreaCount ? m_DefaultFilter.costPerArea[area] : 1.0f;
}

void CrowdManager::InvalidateAgentPath(CrowdHandle handle)
{
    const int index = AgentIndex(handle);
    if (index >= 0)
        InvalidateAgentPathAt(index);
}

// The index must be a valid slot. Setting the corridor's mesh version to 0 marks the path as
// outdated instead of deleting it here. An agent with no corners and a complete corridor of at
// most one polygon has no route to redo and is left alone.
void CrowdManager::InvalidateAgentPathAt(int index)
{
    CrowdAgent& agent = m_Agents[uint32_t(index)];
    if (agent.cornerCount > 0 || agent.corridor.pathCount > 1 || agent.corridor.IsPartial())
        agent.corridor.navMeshVersion = 0;
    // A search already running began with the old filter, so its result must not count as current
    // either.
    if (agent.targetState == kCrowdTargetSearching)
        m_PathRequestSlot.InvalidateVersion();
}

void CrowdManager::SetAgentVelocity(CrowdHandle handle, const Vector3f& velocity)
{
    // A velocity that is not finite becomes zero instead of being ignored, which keeps bad numbers
    // out of the simulation.
    if (CrowdAgent* agent = GetAgent(handle))
        agent->vel = IsFiniteVector(velocity) ? velocity : Vector3f(0.0f, 0.0f, 0.0f);
}

// Only the flag changes; the path and destination are kept, so clearing it needs no new request.
void CrowdManager::SetAgentStopped(CrowdHandle handle, bool stopped)
{
    if (CrowdAgent* agent = GetAgent(handle))
        agent->flags = uint8_t(stopped ? agent->flags | kCrowdAgentStopped : agent->flags & ~kCrowdAgentStopped);
}

bool CrowdManager::IsAgentStopped(CrowdHandle handle) const
{
    const CrowdAgent* agent = GetAgent(handle);
    return agent != nullptr && (agent->flags & kCrowdAgentStopped) != 0;
}

bool CrowdManager::SetAgentDestination(CrowdHandle handle, const Vector3f& point)
{
    const int index = AgentIndex(handle);
    if (index < 0 || !IsFiniteVector(point))
        return false;
    return RequestMoveTarget(index, point);
}

Vector3f CrowdManager::GetAgentDestination(CrowdHandle handle) const
{
    const CrowdAgent* agent = GetAgent(handle);
    if (agent == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    // While a request is pending, the corridor still ends at the previous target, so the projected
    // point of the new request is answered.
    return (agent->flags & kCrowdAgentRequestPending) ? agent->projectedDestination : agent->corridor.target;
}

// A link in progress takes priority, since the agent is heading for its end; after that comes the
// next corner, then the corridor's target. A bad handle gives the zero vector.
Vector3f CrowdManager::GetAgentSteeringTarget(CrowdHandle handle) const
{
    const int index = AgentIndex(handle);
    if (index < 0)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const CrowdAgent& agent = m_Agents[uint32_t(index)];
    const AgentLinkState& link = m_LinkStates[uint32_t(index)];
    if (link.linkRef != 0)
        return link.linkEnd;
    return agent.cornerCount > 0 ? agent.cornerPoints[0] : agent.corridor.target;
}

// A bad handle gives the zero vector, whereas a valid agent with no polygon or a failed lookup
// gets world up, so the two cases can be told apart.
Vector3f CrowdManager::GetAgentSurfaceUp(CrowdHandle handle) const
{
    const int index = AgentIndex(handle);
    if (index < 0)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const NavMeshPolyRef linkRef = m_LinkStates[uint32_t(index)].linkRef;
    const NavMeshPolyRef ref = linkRef != 0 ? linkRef : m_Agents[uint32_t(index)].corridor.FirstPoly();
    Vector3f up(0.0f, 1.0f, 0.0f);
    if (ref == 0 || m_CrowdQuery == nullptr || NavMeshStatusFailed(m_CrowdQuery->GetUpAxis(ref, up)))
        return Vector3f(0.0f, 1.0f, 0.0f);
    return up;
}

// The agent ends where the corridor could follow, which may differ from the requested point. False
// does not prove that it stayed put: the move is already done when the height lookup fails or no
// height query exists.
bool CrowdManager::MoveAgent(CrowdHandle handle, const Vector3f& point)
{
    const int index = AgentIndex(handle);
    if (index < 0 || !IsFiniteVector(point) || m_CrowdQuery == nullptr)
        return false;
    CrowdAgent& agent = m_Agents[uint32_t(index)];
    agent.corridor.MovePosition(point, *m_CrowdQuery, m_Filters[uint32_t(index)]);
    agent.npos = agent.corridor.position;
    agent.remainingDistance = -1.0f;
    return m_HeightQuery != nullptr && m_HeightQuery->GetHeight(agent.npos);
}

// Unlike MoveAgent, this accepts the point as given. Only an idle agent is then fitted to the
// mesh, where the corridor's position replaces the raw point and the corridor restarts from the
// polygon reached. In other states the corridor is not touched.
bool CrowdManager::SetAgentPosition(CrowdHandle handle, const Vector3f& point)
{
    const int index = AgentIndex(handle);
    if (index < 0 || !IsFiniteVector(point))
        return false;
    CrowdAgent& agent = m_Agents[uint32_t(index)];
    agent.npos = point;
    agent.remainingDistance = -1.0f;
    if (agent.state == kCrowdAgentIdle && m_CrowdQuery != nullptr)
    {
        PathCorridor& corridor = agent.corridor;
        corridor.MovePosition(point, *m_CrowdQuery, m_Filters[uint32_t(index)]);
        corridor.Reset(corridor.FirstPoly(), corridor.position);
        agent.npos = corridor.position;
        agent.cornerCount = 0;
    }
    return true;
}

// A corridor of one polygon without corners does not count as a path, since that is what a newly
// added agent has.
bool CrowdManager::AgentHasPath(CrowdHandle handle) const
{
    const int index = AgentIndex(handle);
    if (index < 0)
        return false;
    const CrowdAgent& agent = m_Agents[uint32_t(index)];
    return agent.cornerCount > 0 || agent.corridor.pathCount > 1 || m_LinkStates[uint32_t(index)].linkRef != 0;
}

// Infinity means that the length is not known, not that the target is unreachable. The method is
// not const because finding corners updates the agent.
float CrowdManager::GetRemainingDistance(CrowdHandle handle)
{
    const int index = AgentIndex(handle);
    if (index < 0)
        return 0.0f;
    CrowdAgent& agent = m_Agents[uint32_t(index)];
    if (agent.remainingDistance >= 0.0f)
        return agent.remainingDistance;
    const float infinity = std::numeric_limits<float>::infinity();
    if (m_LinkStates[uint32_t(index)].linkRef != 0)
        return infinity;
    if (m_CrowdQuery != nullptr)
        FindCorners(agent, *m_CrowdQuery);
    // The corner list may stop short of the target, so its length is the whole distance only when
    // the last corner carries the end flag.
    if (agent.cornerCount > 0 && (agent.cornerFlags[agent.cornerCount - 1] & kCornerEnd))
        return GetCornersPathLength(agent);
    // Within a single polygon the straight line is enough: from (0,0,0) to (3,0,4) it gives 5.
    if (agent.corridor.pathCount == 1)
        return Magnitude(agent.corridor.target - agent.npos);
    return infinity;
}
} // namespace orvex
