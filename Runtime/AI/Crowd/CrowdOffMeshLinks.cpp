// Off-mesh links of the crowd: an agent near a link corner waits for the
// link to be free, steps its corridor over it and, with automatic traversal,
// is moved along an approach and the link itself; the set of occupied links
// lets one agent at a time cross a link.

#include <algorithm>
#include <cmath>

#include "Runtime/AI/CrowdManager.h"
#include "Runtime/AI/NavGeometry.h"

namespace orvex
{
namespace
{
// Scales the agent's radius to the distance at which a link corner counts as reached, and also
// caps the approach part of the traversal.
const float kLinkTriggerRadiusScale = 2.25f;
const float kApproachShare = 0.15f;

// A zero vector is returned as it is, which avoids dividing by zero and leads to a zero velocity
// in TraverseOffMeshLinks.
Vector3f Direction(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : v;
}
} // namespace

// Inserts at the sorted position and skips a ref already present. The order must hold, because
// lookup and removal both use binary search.
void CrowdManager::AddOccupiedLink(NavMeshPolyRef linkRef)
{
    NavMeshPolyRef* at = std::lower_bound(m_OccupiedLinks.begin(), m_OccupiedLinks.end(), linkRef);
    if (at == m_OccupiedLinks.end() || *at != linkRef)
        m_OccupiedLinks.insert(at, linkRef);
}

void CrowdManager::RemoveOccupiedLink(NavMeshPolyRef linkRef)
{
    NavMeshPolyRef* at = std::lower_bound(m_OccupiedLinks.begin(), m_OccupiedLinks.end(), linkRef);
    if (at != m_OccupiedLinks.end() && *at == linkRef)
        m_OccupiedLinks.erase(at);
}

bool CrowdManager::IsLinkOccupied(NavMeshPolyRef linkRef) const
{
    return std::binary_search(m_OccupiedLinks.begin(), m_OccupiedLinks.end(), linkRef);
}

// Does nothing for an agent that holds no link, so callers need not check first. The index itself
// must be valid.
void CrowdManager::ReleaseAgentLink(int agentIndex, bool jumpToEnd)
{
    AgentLinkState& link = m_LinkStates[uint32_t(agentIndex)];
    if (link.linkRef == 0)
        return;
    CrowdAgent& agent = m_Agents[uint32_t(agentIndex)];
    // Has to come before linkRef is zeroed, since the ref is the key to the entry; otherwise the
    // link would stay occupied.
    RemoveOccupiedLink(link.linkRef);
    link.linkRef = 0;
    agent.state = kCrowdAgentWalking;
    agent.remainingDistance = -1.0f;
    if (jumpToEnd)
        agent.npos = link.linkEnd;
}

void CrowdManager::CompleteOffMeshLink(CrowdHandle handle)
{
    const int index = AgentIndex(handle);
    if (index >= 0)
        ReleaseAgentLink(index, true);
}

// Stores the ref alone: the occupied set, the agent's state and the link's points stay as they
// are.
void CrowdManager::SetAgentLinkRef(CrowdHandle handle, NavMeshPolyRef linkRef)
{
    const int index = AgentIndex(handle);
    if (index >= 0)
        m_LinkStates[uint32_t(index)].linkRef = linkRef;
}

AgentLinkState* CrowdManager::GetAgentLinkState(CrowdHandle handle)
{
    const int index = AgentIndex(handle);
    return index >= 0 ? &m_LinkStates[uint32_t(index)] : nullptr;
}

void CrowdManager::TriggerOffMeshLinks(float deltaTime)
{
    for (int32_t i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int index = m_ActiveAgents[uint32_t(i)];
        CrowdAgent& agent = m_Agents[uint32_t(index)];
        if (agent.state == kCrowdAgentOnLink)
            continue;
        const int n = agent.cornerCount;
        bool near = false;
        if (n > 0 && (agent.cornerFlags[n - 1] & kCornerOffMesh))
        {
            const float d2 = SqrDistance2D(agent.npos, agent.cornerPoints[n - 1]);
            const float trigger = kLinkTriggerRadiusScale * agent.params.radius;
            const float step = Magnitude(agent.vel) * deltaTime;
            // The second test catches fast agents that would step past the corner: at speed 30 and
            // 0.05 s a step is 1.5, so a corner 1.4 away counts although a radius of 0.5 triggers
            // only within 1.125.
            near = d2 < trigger * trigger || d2 < step * step;
        }
        if (near)
            agent.state = kCrowdAgentWaitingAtLink;
        else if (agent.state == kCrowdAgentWaitingAtLink)
            agent.state = kCrowdAgentWalking;
        if (agent.state != kCrowdAgentWaitingAtLink)
            continue;
        // An agent still waiting here was found near its corner in this pass, so n is at least 1.
        const NavMeshPolyRef linkRef = agent.cornerPolys[n - 1];
        // The agent keeps waiting and tries again on the next call.
        if (IsLinkOccupied(linkRef))
            continue;
        Vector3f start, end;
        if (!agent.corridor.MoveOverOffMeshLink(linkRef, agent.npos, start, end))
        {
            agent.corridor.flags &= uint8_t(~kCorridorPathValid);
            continue;
        }
        AgentLinkState& link = m_LinkStates[uint32_t(index)];
        link.startPosition = agent.npos;
        link.linkStart = agent.cornerPoints[n - 1];
        link.linkEnd = end;
        link.progress = 0.0f;
        link.linkRef = linkRef;
        link.linkLength = Magnitude(end - link.linkStart);
        // Marking the link inside the loop makes agents later in the list see it as taken within
        // the same call.
        AddOccupiedLink(linkRef);
        agent.state = kCrowdAgentOnLink;
        // The corridor has already stepped over the link, so the corners found before it no longer
        // apply.
        agent.cornerCount = 0;
        agent.neighbourCount = 0;
    }
}

void CrowdManager::TraverseOffMeshLinks(float deltaTime)
{
    for (int32_t i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int index = m_ActiveAgents[uint32_t(i)];
        CrowdAgent& agent = m_Agents[uint32_t(index)];
        AgentLinkState& link = m_LinkStates[uint32_t(index)];
        if ((agent.flags & kCrowdAgentStopped) || link.linkRef == 0 ||
            (agent.params.updateFlags & kCrowdUpdateAutoTraverseOffMeshLinks) == 0)
            continue;
        const float speed = agent.params.speed;
        link.progress += 2.0f * speed * deltaTime;
        const float length = link.linkLength;
        // The first part of the progress brings the agent from where it stood to the link's start.
        // For length 4 and radius 0.5 it is min(0.6, 1.125) = 0.6, leaving 3.4 for the link;
        // progress 2.3 then gives t = 1.7 / 3.4 = 0.5.
        const float approach = std::min(kApproachShare * length, kLinkTriggerRadiusScale * agent.params.radius);
        const float along = length - approach;
        Vector3f direction;
        if (link.progress < approach)
        {
            const float t = approach > 0.0f ? link.progress / approach : 1.0f;
            agent.npos = Lerp3(link.startPosition, link.linkStart, t);
            direction = Direction(link.linkStart - link.startPosition);
        }
        else if (link.progress < length)
        {
            const float t = along > 0.0f ? (link.progress - approach) / along : 1.0f;
            agent.npos = Lerp3(link.linkStart, link.linkEnd, t);
            direction = Direction(link.linkEnd - link.linkStart);
        }
        else
        {
            // Only linkRef is cleared in the link state, so its start, end and progress can still
            // be read below. No jump is asked for, because the position is taken from the
            // corridor.
            ReleaseAgentLink(index, false);
            // At least 1 here: whatever progress exceeds the length carries the target point
            // beyond the link's end.
            float t = along > 0.0f ? (link.progress - approach) / along : 1.0f;
            // A speed too large for the float range ends on the link's end.
            if (!std::isfinite(t))
                t = 1.0f;
            const Vector3f point = Lerp3(link.linkStart, link.linkEnd, t);
            if (m_CrowdQuery != nullptr)
                agent.corridor.MovePosition(point, *m_CrowdQuery, m_Filters[uint32_t(index)]);
            agent.npos = agent.corridor.position;
            // Heads from the link's end to where the corridor put the agent; if the two coincide,
            // the velocity becomes zero.
            direction = Direction(agent.npos - link.linkEnd);
        }
        agent.vel = direction * speed;
        agent.nvel = agent.vel;
    }
}
} // namespace orvex
