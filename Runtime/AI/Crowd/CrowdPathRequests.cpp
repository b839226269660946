// The crowd's path requests: destinations become queued requests served one
// at a time by the request slot within the frame's iteration budget, and
// the results are merged into the agents' corridors; paths set or cleared
// without a search.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/AI/Crowd/CrowdAgentPasses.h"
#include "Runtime/AI/CrowdManager.h"

namespace orvex
{
NavMeshPolyRef CrowdManager::FindAgentPolygon(const CrowdAgent& agent, const QueryFilter& filter,
                                              const Vector3f& centre, Vector3f& point) const
{
    NavMeshPolyRef ref = 0;
    // Gives the caller a defined point even when there is no query to run; the returned ref is
    // then 0.
    point = centre;
    if (m_CrowdQuery != nullptr)
        m_CrowdQuery->FindNearestPolygon(centre, AgentSearchExtents(agent), filter, &ref, &point);
    return ref;
}

void CrowdManager::CancelSearch()
{
    m_PathRequestSlot.Cancel();
    // UpdatePathRequests treats id 0 as a failed search, so a cancelled one cannot be taken for a
    // finished one.
    m_PathRequestId = 0;
}

void CrowdManager::RemoveFromQueue(int agentIndex)
{
    for (int32_t e = 0; e < m_PathQueueLength; ++e)
        if (m_PathQueue[uint32_t(e)] == agentIndex)
        {
            // Closes the gap while keeping the order of the remaining requests; the ranges
            // overlap, hence memmove.
            std::memmove(m_PathQueue.data() + e, m_PathQueue.data() + e + 1,
                         size_t(m_PathQueueLength - e - 1) * sizeof(int32_t));
            --m_PathQueueLength;
            return;
        }
}

bool CrowdManager::RequestMoveTarget(int agentIndex, const Vector3f& point)
{
    CrowdAgent& agent = m_Agents[uint32_t(agentIndex)];
    // Stored before anything can fail, so the wanted destination is remembered even when the call
    // returns false.
    agent.requestedDestination = point;
    agent.flags |= kCrowdAgentDestinationRequested;
    Vector3f found;
    const NavMeshPolyRef ref = FindAgentPolygon(agent, m_Filters[uint32_t(agentIndex)], point, found);
    if (ref == 0)
    {
        agent.targetRef = 0;
        return false;
    }
    if (agent.state != kCrowdAgentOnLink)
        agent.state = kCrowdAgentWalking;
    switch (agent.targetState)
    {
    case kCrowdTargetQueued:
        // The entry keeps its place in the queue. UpdatePathRequests looks up the polygon again
        // from requestedDestination, so the new point is picked up without queueing twice.
        agent.targetRef = ref;
        // A reset since the request was queued cleared its pending flag,
        // which would drop the request unserved.
        agent.flags |= kCrowdAgentRequestPending;
        return true;
    case kCrowdTargetSearching:
        if (ref == agent.targetRef)
        {
            agent.flags |= kCrowdAgentRequestPending;
            return true;
        }
        // The running search leads to another polygon: it is stopped, its entry removed, and the
        // agent queued again at the end.
        CancelSearch();
        RemoveFromQueue(agentIndex);
        break;
    default:
        // If the path already ends on the wanted polygon, moving its end point is enough and no
        // search is queued.
        if (agent.corridor.FixTargetOnLastPolygon(ref, found))
        {
            agent.remainingDistance = -1.0f;
            return true;
        }
        break;
    }
    // The array's size is the queue's capacity and m_PathQueueLength the part in use; a full queue
    // refuses the request.
    if (m_PathQueueLength >= int32_t(m_PathQueue.size()))
        return false;
    m_PathQueue[uint32_t(m_PathQueueLength++)] = agentIndex;
    agent.flags |= kCrowdAgentRequestPending;
    agent.projectedDestination = found;
    agent.targetState = kCrowdTargetQueued;
    agent.targetRef = ref;
    return true;
}

// Takes an entry through its states by falling from one if to the next, so a short search can be
// started, finished and removed in one call. The first entry is served even with no budget; later
// ones need some left.
void CrowdManager::UpdatePathRequests()
{
    int budget = m_PathfindingIterationsPerFrame;
    int32_t e = 0;
    bool firstEntry = true;
    while (e < m_PathQueueLength && (firstEntry || budget > 0))
    {
        firstEntry = false;
        const int index = m_PathQueue[uint32_t(e)];
        CrowdAgent& agent = m_Agents[uint32_t(index)];
        const QueryFilter& filter = m_Filters[uint32_t(index)];
        PathCorridor& corridor = agent.corridor;
        // The agent is gone, or ResetAgentPath cleared the pending flag without touching the
        // queue. Setting the state to none lets the block at the end of the loop remove the entry.
        if (!agent.InUse() || (agent.flags & kCrowdAgentRequestPending) == 0)
        {
            if (agent.targetState == kCrowdTargetSearching)
                CancelSearch();
            agent.targetState = kCrowdTargetNone;
        }
        if (agent.targetState == kCrowdTargetQueued)
        {
            Vector3f found;
            agent.targetRef = FindAgentPolygon(agent, filter, agent.requestedDestination, found);
            uint32_t id = 0;
            if (agent.targetRef != 0 && corridor.FirstPoly() != 0)
            {
                id = m_PathRequestSlot.Request(corridor.FirstPoly(), agent.targetRef, corridor.position, found, filter);
                m_PathRequestId = id;
            }
            if (id != 0)
            {
                agent.targetState = kCrowdTargetSearching;
                // While the search runs, the corridor shrinks to the polygon the search starts
                // from, with the old target projected onto it. The found path begins at that
                // polygon and can be joined to it later.
                const NavMeshPolyRef first = corridor.FirstPoly();
                if (corridor.path.empty())
                    corridor.path.resize_initialized(1);
                corridor.path[0] = first;
                corridor.pathCount = 1;
                corridor.flags = kCorridorPathValid;
                m_CrowdQuery->ProjectOntoSurface(corridor.target, first, corridor.position);
            }
            else
                agent.targetState = kCrowdTargetNone;
        }
        if (agent.targetState == kCrowdTargetSearching)
        {
            int used = 0;
            m_PathRequestSlot.Update(budget, used);
            budget -= used;
            // A slot that holds another request, or no request at all, counts as a failure, so a
            // foreign result is not merged into this corridor.
            const NavMeshStatus status = m_PathRequestSlot.GetRequestId() == m_PathRequestId && m_PathRequestId != 0
                                             ? m_PathRequestSlot.GetStatus()
                                             : kNavMeshFailure;
            if (NavMeshStatusFailed(status))
            {
                corridor.flags &= uint8_t(~kCorridorPathValid);
                agent.targetState = kCrowdTargetNone;
            }
            else if (NavMeshStatusSucceeded(status))
            {
                // Rounds up to a multiple of 32: 32 stays 32, 33 becomes 64, and an empty result
                // still gets 32.
                const uint32_t size = uint32_t((std::max(m_PathRequestSlot.GetResultCount(), 1) + 31) / 32 * 32);
                if (m_PathScratch.size() < size)
                    m_PathScratch.resize_uninitialized(size);
                NavMeshPolyRef* result = m_PathScratch.data();
                const int room = int(m_PathScratch.size());
                int n = 0;
                Vector3f end;
                uint32_t version = 0;
                m_PathRequestSlot.GetResult(m_PathRequestId, result, n, end, version, room);
                corridor.navMeshVersion = version;
                // The corridor may have changed during the search. The result is used only if it
                // starts on the polygon where the corridor now ends; otherwise the corridor's
                // polygons stay as they are.
                if (n > 0 && corridor.LastPoly() == result[0])
                {
                    // Polygons ahead of the shared one are put before the result. A corridor of 5
                    // and a result of 3 give before = 4: the result moves to index 4, four
                    // polygons are copied in front, and n becomes 7.
                    const int before = corridor.pathCount - 1;
                    if (before > 0)
                    {
                        // Cuts the tail of the new path to what fits behind the prefix in the
                        // scratch array.
                        n = std::min(n, room - before);
                        // Must run before the copy below, which writes over the start of the
                        // result.
                        std::memmove(result + before, result, size_t(n) * sizeof(NavMeshPolyRef));
                        std::memcpy(result, corridor.path.data(), size_t(before) * sizeof(NavMeshPolyRef));
                        n += before;
                    }
                    const bool partial = (status & kNavMeshPartialResult) != 0;
                    // A path that stops short of the target polygon gets the nearest point on its
                    // last polygon as its end; if that lookup fails, the corridor is left
                    // unchanged.
                    if (result[n - 1] == agent.targetRef)
                        corridor.SetCorridor(end, *m_CrowdQuery, result, n, partial);
                    else
                    {
                        Vector3f closest;
                        if (!NavMeshStatusFailed(m_CrowdQuery->NearestSurfacePoint(result[n - 1], end, closest)))
                            corridor.SetCorridor(closest, *m_CrowdQuery, result, n, partial);
                    }
                }
                agent.targetState = kCrowdTargetNone;
            }
            else
                break; // the search goes on next frame with its budget
        }
        if (agent.targetState == kCrowdTargetNone)
        {
            agent.flags &= uint8_t(~kCrowdAgentRequestPending);
            CancelSearch();
            // The next entry slides into position e, which is why e is not advanced here.
            std::memmove(m_PathQueue.data() + e, m_PathQueue.data() + e + 1,
                         size_t(m_PathQueueLength - e - 1) * sizeof(int32_t));
            --m_PathQueueLength;
        }
        else
            ++e;
    }
}

void CrowdManager::ResetAgentPath(CrowdHandle handle)
{
    const int index = AgentIndex(handle);
    if (index < 0)
        return;
    // Comes first because releasing a link sets the agent walking, and the idle state set below
    // has to win.
    ReleaseAgentLink(index, false);
    CrowdAgent& agent = m_Agents[uint32_t(index)];
    // The queue entry, if there is one, stays; UpdatePathRequests drops it on seeing the flag
    // cleared.
    agent.flags &= uint8_t(~kCrowdAgentRequestPending);
    agent.cornerCount = 0;
    agent.corridor.Reset(agent.corridor.FirstPoly(), agent.npos);
    agent.remainingDistance = -1.0f;
    agent.state = kCrowdAgentIdle;
    agent.dvel = Vector3f(0.0f, 0.0f, 0.0f);
    agent.requestedDestination = agent.npos;
    agent.flags &= uint8_t(~(kCrowdAgentStopped | kCrowdAgentDestinationRequested | kCrowdAgentRequestAgain));
    agent.targetRef = 0;
}

// Takes over a ready path if it can be joined to the agent's current polygon, and otherwise leaves
// the agent idle with its path marked invalid. Arguments rejected by the first check change
// nothing.
void CrowdManager::SetAgentPath(CrowdHandle handle, const Vector3f& start, const Vector3f& end,
                                const NavMeshPolyRef* path, int count, bool partial)
{
    const int index = AgentIndex(handle);
    if (index < 0 || m_CrowdQuery == nullptr || !IsFiniteVector(end) || !IsFiniteVector(start) ||
        (count > 0 && path == nullptr))
        return;
    CrowdAgent& agent = m_Agents[uint32_t(index)];
    const QueryFilter& filter = m_Filters[uint32_t(index)];
    PathCorridor& corridor = agent.corridor;
    AgentLinkState& link = m_LinkStates[uint32_t(index)];
    // An agent on a link first gives it up and restarts its corridor from the polygon found at its
    // position, so that FirstPoly below describes where it stands.
    if (link.linkRef != 0)
    {
        RemoveOccupiedLink(link.linkRef);
        link.linkRef = 0;
        Vector3f point;
        corridor.Reset(FindAgentPolygon(agent, filter, agent.npos, point), agent.npos);
        corridor.flags &= uint8_t(~kCorridorPathValid);
        agent.state = kCrowdAgentIdle;
        agent.remainingDistance = -1.0f;
    }
    agent.cornerCount = 0;
    // Read before the corridor is rebuilt: fail goes back to this polygon, and the last test
    // compares against it.
    const NavMeshPolyRef first = corridor.FirstPoly();
    auto fail = [&]()
    {
        corridor.Reset(first, agent.npos);
        corridor.flags &= uint8_t(~kCorridorPathValid);
        agent.state = kCrowdAgentIdle;
        agent.remainingDistance = -1.0f;
    };
    auto take = [&]()
    {
        // The corners were dropped above and must be found again on the new corridor.
        FindCorners(agent, *m_CrowdQuery);
        agent.state = kCrowdAgentWalking;
        agent.remainingDistance = -1.0f;
        agent.requestedDestination = end;
        agent.projectedDestination = end;
    };
    if (count <= 0)
    {
        fail();
        return;
    }
    int at = 0;
    if (first != 0)
    {
        // count stands for not found. For path 7, 8, 9 and an agent on 8, at becomes 1 and the
        // last two polygons are used. An agent without a polygon keeps at = 0 and takes the whole
        // path.
        at = count;
        for (int i = 0; i < count && at == count; ++i)
            if (path[i] == first)
                at = i;
    }
    const NavMesh& mesh = *m_CrowdQuery->GetNavMesh();
    if (at < count)
    {
        for (int i = at; i < count; ++i)
            if ((mesh.GetRefFlags(path[i]) & filter.allowedFlags) == 0)
            {
                fail();
                return;
            }
        corridor.SetCorridor(end, *m_CrowdQuery, path + at, count - at, partial);
        take();
        return;
    }
    // The agent's polygon is not on the path, so the corridor is laid from the path's start and
    // then moved to the agent. The path is accepted only if this move brings the corridor's first
    // polygon back to the agent's own.
    corridor.Reset(path[0], start);
    corridor.SetCorridor(end, *m_CrowdQuery, path, count, partial);
    corridor.MovePosition(agent.npos, *m_CrowdQuery, filter);
    if (corridor.FirstPoly() == first)
        take();
    else
        fail();
}
} // namespace orvex
