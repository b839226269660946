/*
 * Keeps one agent's corridor usable and turns it into corners and a remaining distance.
 * CheckAgentCorridor runs early in the frame: it validates the leading polygons, replans around a
 * refused stretch or resets a lost agent, and then marks agents whose destination has to be
 * requested again. UpdateAgentCorners runs later on walking agents and needs a corridor that has
 * been through that check. The steps communicate through the agent record alone: its corridor,
 * corner arrays, flags and remainingDistance.
 */
#include "Runtime/AI/Crowd/CrowdAgentPasses.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/AI/NavGeometry.h"

namespace orvex
{
namespace
{
// Only the first eight polygons of a corridor are tested per call, so a refused polygon further
// along goes unnoticed until the agent has moved closer to it.
const int kCheckedPolygons = 8;
const int kReplanLookAhead = 21;
const int kReplanIterations = 128;
const int kReplanResult = 128;
// Squared distance, so corners within 0.01 units of the corridor position on the ground plane are
// dropped.
const float kCornerDropSqr = 0.0001f;

bool Admitted(const NavMesh& mesh, NavMeshPolyRef ref, const QueryFilter& filter)
{
    // One shared flag bit is enough to pass. A polygon whose flags are zero passes no filter.
    return (mesh.GetRefFlags(ref) & filter.allowedFlags) != 0;
}
} // namespace

void LocalBoundary::Clear()
{
    // A centre at the float limit is far from any real agent position, so the emptied boundary
    // cannot be mistaken for one gathered nearby.
    const float far = std::numeric_limits<float>::max();
    centre = Vector3f(far, far, far);
    polyRef = 0;
    range = 0.0f;
    segmentCount = 0;
}

Vector3f AgentSearchExtents(const CrowdAgent& agent)
{
    const float r = agent.params.radius;
    return Vector3f(20.0f * r, 15.0f * r, 20.0f * r);
}

NavMeshStatus FindCorners(CrowdAgent& agent, const NavMeshQuery& query)
{
    const PathCorridor& corridor = agent.corridor;
    int n = 0;
    query.FindPathCorners(corridor.position, corridor.target, corridor.path.data(), corridor.pathCount,
                          agent.cornerPoints, agent.cornerFlags, agent.cornerPolys, &n, CrowdAgent::kMaxCorners);
    // Corners the agent already stands on go, except an off-mesh one.
    int drop = 0;
    // An off-mesh corner is kept even at zero distance because it marks the entry of a link;
    // dropping it would lose the link from the route.
    while (drop < n && (agent.cornerFlags[drop] & kCornerOffMesh) == 0 &&
           SqrDistance2D(agent.cornerPoints[drop], corridor.position) <= kCornerDropSqr)
        ++drop;
    // Shifting down in ascending order is safe in place, since the target index i - drop never
    // exceeds the source index. The three arrays have to move together to stay parallel.
    for (int i = drop; i < n; ++i)
    {
        agent.cornerPoints[i - drop] = agent.cornerPoints[i];
        agent.cornerFlags[i - drop] = agent.cornerFlags[i];
        agent.cornerPolys[i - drop] = agent.cornerPolys[i];
    }
    n -= drop;
    // The list ends at the first off-mesh corner. With corners A, B (off-mesh) and C, the count
    // becomes 2 and C is ignored until the link has been crossed.
    for (int i = 0; i < n; ++i)
        if (agent.cornerFlags[i] & kCornerOffMesh)
        {
            n = i + 1;
            break;
        }
    agent.cornerCount = n;
    return kNavMeshSuccess;
}

float GetCornersPathLength(const CrowdAgent& agent)
{
    // Infinity stands for an unknown length: the corners stop short of the end of the route, or
    // there are none and the corridor is not a single polygon. It never compares below a stopping
    // distance, so steering does not halt the agent because of it.
    const float infinity = std::numeric_limits<float>::infinity();
    if (agent.cornerCount > 0)
    {
        if ((agent.cornerFlags[agent.cornerCount - 1] & kCornerEnd) == 0)
            return infinity;
        // The first leg starts at npos, not at the corridor position. From (0,0,0) with corners
        // (3,0,0) and (3,0,4), the last one flagged as the end, the length is 3 + 4 = 7.
        float length = Magnitude(agent.cornerPoints[0] - agent.npos);
        for (int i = 1; i < agent.cornerCount; ++i)
            length += Magnitude(agent.cornerPoints[i] - agent.cornerPoints[i - 1]);
        return length;
    }
    if (agent.corridor.pathCount == 1)
        return Magnitude(agent.corridor.target - agent.npos);
    return infinity;
}

bool ValidateAgentCorridor(CrowdAgent& agent, const QueryFilter& filter, NavMeshQuery& query, NavMeshPolyRef& lostRef,
                           Vector3f& lostPos)
{
    PathCorridor& corridor = agent.corridor;
    const NavMesh& mesh = *query.GetNavMesh();
    NavMeshPolyRef agentRef = corridor.FirstPoly();
    // Both outputs are set before any later failure return, so the caller can place the agent
    // whichever step gave up.
    lostPos = agent.npos;
    if (!Admitted(mesh, agentRef, filter))
    {
        NavMeshPolyRef found = 0;
        Vector3f point = agent.npos;
        // The polygon under the agent is refused, so the agent moves to the nearest admitted one.
        // If none lies in the search box, lostRef 0 tells the caller there is nowhere to stand.
        query.FindNearestPolygon(agent.npos, AgentSearchExtents(agent), filter, &found, &point);
        if (found == 0)
        {
            lostRef = 0;
            return false;
        }
        agentRef = found;
        agent.npos = point;
        lostPos = point;
    }
    lostRef = agentRef;
    if (agent.state == kCrowdAgentIdle)
    {
        // An idle agent follows no route, so its corridor is simply rebuilt as the polygon it
        // stands on and needs no replan.
        corridor.Reset(agentRef, agent.npos);
        return true;
    }
    const int count = corridor.pathCount;
    int rejected = -1;
    for (int i = 0; i < std::min(count, kCheckedPolygons) && rejected < 0; ++i)
        if (!Admitted(mesh, corridor.path[uint32_t(i)], filter))
            rejected = i;
    if (rejected < 0)
        return true;
    // The search for a polygon to rejoin is bounded. With 30 polygons and a refusal at index 3,
    // rangeEnd is 24 and indices 4 to 23 are tried.
    const int rangeEnd = std::min(count, rejected + kReplanLookAhead);
    int next = -1;
    for (int i = rejected + 1; i < rangeEnd && next < 0; ++i)
        if (Admitted(mesh, corridor.path[uint32_t(i)], filter))
            next = i;
    // The rest of the corridor is refused right up to its end, so the last polygon is replaced by
    // the admitted one nearest the target. This is skipped when the look-ahead stopped short,
    // because the polygons beyond it were not examined.
    if (next < 0 && rangeEnd == count)
    {
        NavMeshPolyRef end = 0;
        Vector3f point;
        query.FindNearestPolygon(corridor.target, AgentSearchExtents(agent), filter, &end, &point);
        if (end != 0)
        {
            next = count - 1;
            corridor.path[uint32_t(next)] = end;
        }
    }
    // With nothing to rejoin, the corridor is kept as it is while at least two admitted polygons
    // still lie ahead of the refused one. A refusal at index 0 or 1 counts as lost.
    if (next < 0)
        return rejected > 1;

    query.InitPathSearch(agentRef, corridor.path[uint32_t(next)], agent.npos, corridor.target, &filter);
    query.UpdatePathSearch(kReplanIterations, nullptr);
    int length = 0;
    NavMeshStatus status = query.FinalizePathSearch(&length);
    // A partial result does not reach path[next], and appending the old tail to it would join
    // polygons that are not neighbours.
    if (NavMeshStatusFailed(status) || (status & kNavMeshPartialResult))
        return false;
    const int tail = count - (next + 1);
    dynamic_array<NavMeshPolyRef> replanned(kMemTempAlloc);
    // Sized for the longest search result plus the whole tail, so the copy below cannot overrun.
    // With 12 polygons and next at 5, the tail is 6 and the buffer holds 134.
    replanned.resize_uninitialized(uint32_t(kReplanResult + tail));
    int n = 0;
    status = query.GetPathSearchResult(replanned.data(), &n, kReplanResult);
    if (NavMeshStatusFailed(status))
        return false;
    // The search result already ends in path[next], so the tail starts one polygon later to avoid
    // listing it twice.
    std::memcpy(replanned.data() + n, corridor.path.data() + next + 1, size_t(tail) * sizeof(NavMeshPolyRef));
    const int total = n + tail;
    if (total < kCheckedPolygons && (agent.params.updateFlags & kCrowdUpdateAutoRepath) && total > 0 &&
        replanned[uint32_t(total - 1)] != corridor.LastPoly())
        agent.flags |= kCrowdAgentRequestAgain;
    corridor.SetCorridor(corridor.target, query, replanned.data(), total, corridor.IsPartial());
    return true;
}

void PlaceLostAgent(CrowdAgent& agent, NavMeshPolyRef ref, const Vector3f& pos)
{
    // Corners, neighbours and boundary described the old place, so they are emptied along with the
    // corridor. The pending bit is cleared as the request-again bit is set, which leaves the agent
    // idle until SyncMainThread issues the request anew.
    agent.corridor.Reset(ref, pos);
    agent.flags = uint8_t((agent.flags | kCrowdAgentRequestAgain) & ~kCrowdAgentRequestPending);
    agent.boundary.Clear();
    agent.cornerCount = 0;
    agent.neighbourCount = 0;
    agent.targetRef = 0;
    agent.state = kCrowdAgentIdle;
    agent.remainingDistance = -1.0f;
    agent.dvel = Vector3f(0.0f, 0.0f, 0.0f);
}

void CheckAgentCorridor(CrowdAgent& agent, const QueryFilter& filter, NavMeshQuery& query)
{
    if (agent.state == kCrowdAgentOnLink)
        return;
    NavMeshPolyRef ref = 0;
    Vector3f pos;
    if (!ValidateAgentCorridor(agent, filter, query, ref, pos))
        PlaceLostAgent(agent, ref, pos);
    // Marking comes last because it judges the corridor that validation or placement has just left
    // behind.
    MarkAgentForRepath(agent);
}

void MarkAgentForRepath(CrowdAgent& agent)
{
    if (agent.state == kCrowdAgentOnLink || (agent.flags & kCrowdAgentDestinationRequested) == 0 ||
        (agent.params.updateFlags & kCrowdUpdateAutoRepath) == 0)
        return;
    const PathCorridor& corridor = agent.corridor;
    // An invalid corridor is enough on its own. A partial one is requested again if it is no
    // longer current, or once the agent is within its own radius of the end, where it would
    // otherwise just stand: with radius 0.5, an end corner 0.4 away gives 0.16 < 0.25.
    bool again = !corridor.IsValid();
    if (!again && corridor.IsPartial())
    {
        const bool nearEnd =
            agent.cornerCount > 0 && (agent.cornerFlags[0] & kCornerEnd) &&
            SqrMagnitude(agent.cornerPoints[0] - agent.npos) < agent.params.radius * agent.params.radius;
        again = !corridor.IsCurrent() || nearEnd;
    }
    if (again)
        agent.flags |= kCrowdAgentRequestAgain;
}

void UpdateAgentCorners(CrowdAgent& agent, const QueryFilter& filter, const NavMeshQuery& query)
{
    if (agent.state != kCrowdAgentWalking)
        return;
    FindCorners(agent, query);
    agent.remainingDistance = GetCornersPathLength(agent);
    PathCorridor& corridor = agent.corridor;
    const float near = 0.0001f;
    if (agent.cornerCount == 1)
    {
        // A corner practically at the corridor position gives no usable direction to shorten
        // towards.
        if (SqrMagnitude(agent.cornerPoints[0] - corridor.position) >= near)
            corridor.OptimizePathVisibility(agent.cornerPoints[0], query, filter);
    }
    else if (agent.cornerCount >= 2 && SqrMagnitude(agent.cornerPoints[1] - corridor.position) >= near)
    {
        NavMeshRaycastHit direct, first, second;
        query.SurfaceRaycast(corridor.FirstPoly(), corridor.position, agent.cornerPoints[1], filter, &direct, nullptr,
                             nullptr, 0);
        // The second corner is aimed at only if going straight to it costs less than passing
        // through the first. A direct cost of 5 against legs of 3 and 4 takes the shortcut; a
        // straight line over costly ground keeps the bend.
        if (direct.travelCost >= 1.0f)
        {
            query.SurfaceRaycast(corridor.FirstPoly(), corridor.position, agent.cornerPoints[0], filter, &first,
                                 nullptr, nullptr, 0);
            query.SurfaceRaycast(agent.cornerPolys[0], agent.cornerPoints[0], agent.cornerPoints[1], filter, &second,
                                 nullptr, nullptr, 0);
            if (direct.travelCost < first.travelCost + second.travelCost)
                corridor.OptimizePathVisibility(agent.cornerPoints[1], query, filter);
        }
    }
}
} // namespace orvex
