/*
 * Gathers what each crowd agent has to steer around: moving neighbours it could touch within the
 * prediction time, and the navmesh walls close to it. The work is cut into slices of agent
 * indices, and UpdateNeighboursAndBoundaries runs two passes over one slice, neighbours first and
 * walls second. Both passes read the shared frame context, including the positions and velocities
 * of agents in other slices, but write only to the agents listed in their own slice. Both results
 * are kept nearest first, by time for neighbours and by squared distance for walls, so a full list
 * loses its least urgent entries.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/AI/Crowd/CrowdFrame.h"
#include "Runtime/AI/Crowd/ProximityGrid.h"
#include "Runtime/AI/NavGeometry.h"
#include "Runtime/Core/Log/LogMessage.h"

namespace orvex
{
namespace
{
// Sizes both the handle array and the kept array; a handle yields at most one kept entry, so the
// two must stay equal.
const int kNeighbourQuery = 64;
const int kBoundaryPolygons = 16;
const int kBoundaryEdges = 18;

// Keeps the segments sorted by rising distance, which the caller passes squared. With 1, 4 and 9
// stored, a new 4 goes in at index 1, before its equal. A full list refuses a segment no nearer
// than its last one.
void InsertSegment(LocalBoundary& boundary, const Vector3f& a, const Vector3f& b, float distance)
{
    int at = boundary.segmentCount;
    if (boundary.segmentCount > 0 && distance >= boundary.segments[boundary.segmentCount - 1].distance)
    {
        if (boundary.segmentCount >= LocalBoundary::kMaxSegments)
            return;
    }
    else
    {
        at = 0;
        while (at < boundary.segmentCount && boundary.segments[at].distance < distance)
            ++at;
    }
    // In a full list the shift starts at the last slot, so the farthest segment is overwritten.
    // Copying from back to front keeps each entry intact until it has been moved.
    const int last = std::min(boundary.segmentCount, LocalBoundary::kMaxSegments - 1);
    for (int i = last; i > at; --i)
        boundary.segments[i] = boundary.segments[i - 1];
    boundary.segments[at].start = a;
    boundary.segments[at].end = b;
    boundary.segments[at].distance = distance;
    boundary.segmentCount = std::min(boundary.segmentCount + 1, int32_t(LocalBoundary::kMaxSegments));
}
} // namespace

Quaternionf TileRotation(const NavMesh* navMesh, NavMeshPolyRef ref)
{
    if (navMesh == nullptr || ref == 0)
        return Quaternionf::Identity();
    const NavMeshTile* tile = navMesh->GetTileByRef(ref);
    return tile != nullptr && tile->hasPlacement ? tile->rotation : Quaternionf::Identity();
}

// One job per started ten agents, limited to four per thread and 16 overall. With 3 workers, 45
// agents give 44 / 10 + 1 = 5 jobs, while 200 agents give 20, cut to 16.
int CrowdJobCount(int activeAgents, int workerThreads)
{
    if (workerThreads + 1 < 2 || activeAgents <= 0)
        return 1;
    const int byCount = (activeAgents - 1) / 10 + 1;
    return std::max(1, std::min(byCount, std::min(4 * (workerThreads + 1), 16)));
}

void SplitAgentsIntoSlices(CrowdAgent* agents, AgentLinkState* links, const int32_t* indices, int count,
                           CrowdSlice* slices, int sliceCount)
{
    int remaining = count;
    int start = 0;
    for (int i = 0; i < sliceCount; ++i)
    {
        // Dividing what is left by the slices left spreads the remainder: 10 agents in 4 slices
        // become 2, 2, 3 and 3, and no index is lost.
        const int n = remaining / (sliceCount - i);
        slices[i].agents = agents;
        slices[i].links = links;
        slices[i].indices = indices + start;
        slices[i].count = n;
        start += n;
        remaining -= n;
    }
}

void LocalBoundary::Update(NavMeshPolyRef ref, const Vector3f& pos, float inRange, NavMeshQuery& query,
                           const QueryFilter& filter)
{
    if (ref == 0)
    {
        Clear();
        return;
    }
    // UpdateNeighboursAndBoundaries compares this centre and polygon with the agent's later ones
    // to decide whether the walls are stale.
    centre = pos;
    polyRef = ref;
    range = inRange;
    segmentCount = 0;
    NavMeshPolyRef polys[kBoundaryPolygons];
    int polyCount = 0;
    query.CollectLocalPolygons(ref, pos, inRange, filter, polys, nullptr, &polyCount, kBoundaryPolygons);
    const NavMeshTile* tile = query.GetNavMesh()->GetTileByRef(ref);
    const bool placed = tile != nullptr && tile->hasPlacement;
    const float rangeSqr = inRange * inRange;
    Vector3f edges[kBoundaryEdges * 2];
    for (int i = 0; i < polyCount; ++i)
    {
        int edgeCount = 0;
        query.GetPolygonBoundarySegments(polys[i], filter, edges, nullptr, &edgeCount, kBoundaryEdges);
        for (int k = 0; k < edgeCount; ++k)
        {
            Vector3f a = edges[k * 2], b = edges[k * 2 + 1];
            // Edges of a tile with a placement come in tile space and must be turned to world
            // space before they are measured against pos.
            if (placed)
            {
                a = NavMeshTile::LocalToWorld(tile, a);
                b = NavMeshTile::LocalToWorld(tile, b);
            }
            float t;
            const float distance = DistancePointSegmentSqr2D(pos, a, b, t);
            if (distance <= rangeSqr)
                InsertSegment(*this, a, b, distance);
        }
    }
}

void CollectNeighbourObstacles(CrowdAgent& agent, int32_t slot, const CrowdFrameContext& context)
{
    const float T = context.predictionTime;
    const Vector3f p = agent.npos;
    const float r = agent.params.radius;
    const float s = agent.params.speed;
    const uint8_t q = agent.params.priority;
    // Farthest the agent can get at its set speed, plus its radius: 2 s at 3 m/s with radius 0.5
    // gives 6.5.
    const float reach = T * s + r;
    uint64_t handles[kNeighbourQuery];
    const int found =
        context.grid->QueryItems(p.x - reach, p.z - reach, p.x + reach, p.z + reach, handles, kNeighbourQuery);
    const Vector3f& d = agent.dvel;
    const float dLenSqr = SqrMagnitude(d);
    const bool moving = dLenSqr > 0.01f;
    const Vector3f u = moving ? d / std::sqrt(dLenSqr) : Vector3f(0.0f, 0.0f, 0.0f);
    CrowdNeighbour kept[kNeighbourQuery];
    int keptCount = 0;
    for (int i = 0; i < found; ++i)
    {
        const CrowdHandle handle = handles[i];
        const uint32_t kind = CrowdHandleKind(handle);
        const uint32_t index = CrowdHandleIndex(handle);
        Vector3f position, velocity;
        float radius;
        if (kind == kCrowdAgentHandle)
        {
            if (int32_t(index) == slot)
                continue;
            const CrowdAgent& other = context.agents[index];
            // Agents with a lower priority value are ignored; those with an equal value take each
            // other into account.
            if (other.params.priority < q)
                continue;
            position = other.npos;
            radius = other.params.radius;
            velocity = other.vel;
        }
        else if (kind == kCrowdObstacleHandle)
        {
            const CrowdObstacle& obstacle = context.obstacles[index];
            position = obstacle.position;
            velocity = obstacle.velocity;
            // The circle around the box's ground footprint: half extents 3 and 4 give radius 5.
            radius = std::sqrt(obstacle.worldHalfExtents.x * obstacle.worldHalfExtents.x +
                               obstacle.worldHalfExtents.z * obstacle.worldHalfExtents.z);
        }
        else
        {
            ORVEX_ERROR("CollectNeighbourObstacles. Unknown neighbour type %i", int(kind));
            continue;
        }
        // Drops what lies wholly behind the wanted direction. With radii of 0.5 each, a neighbour
        // 1.2 behind is dropped and one 0.9 behind is kept.
        if (moving && Dot(position - p, u) < -(radius + r))
            continue;
        // Assumes both head straight for each other, the earliest possible contact: 5 apart, radii
        // 0.5 each, speeds 1 and 3 give 4 / 4 = 1 s. Overlapping circles give a negative time and
        // sort first.
        const float t = (Magnitude(p - position) - radius - r) / (Magnitude(velocity) + s);
        // Written as a negation so that NaN, from a zero gap with both speeds zero, is dropped as
        // well; NaN would break the ordering partial_sort relies on.
        if (!(t <= T))
            continue;
        kept[keptCount].handle = handle;
        kept[keptCount].timeToContact = t;
        ++keptCount;
    }
    const int n = std::min(keptCount, int(CrowdAgent::kMaxNeighbours));
    std::partial_sort(kept, kept + n, kept + keptCount,
                      [](const CrowdNeighbour& a, const CrowdNeighbour& b)
                      { return a.timeToContact < b.timeToContact; });
    for (int i = 0; i < n; ++i)
        agent.neighbours[i] = kept[i];
    agent.neighbourCount = n;
}

void UpdateNeighboursAndBoundaries(const CrowdSlice& slice, const CrowdFrameContext& context, NavMeshQuery& query)
{
    for (int i = 0; i < slice.count; ++i)
    {
        const int32_t slot = slice.indices[i];
        CrowdAgent& agent = slice.agents[slot];
        if (agent.state != kCrowdAgentOnLink && (agent.params.updateFlags & kCrowdUpdateObstacleAvoidance))
            CollectNeighbourObstacles(agent, slot, context);
        else
            agent.neighbourCount = 0;
    }
    for (int i = 0; i < slice.count; ++i)
    {
        const int32_t slot = slice.indices[i];
        CrowdAgent& agent = slice.agents[slot];
        if (agent.state == kCrowdAgentOnLink || (agent.params.updateFlags & kCrowdUpdateObstacleAvoidance) == 0)
            continue;
        const float R = agent.params.speed * context.predictionTime * 0.5f + agent.params.radius;
        const PathCorridor& corridor = agent.corridor;
        bool hasGoal = false;
        Vector3f goal;
        if (agent.cornerCount == 0)
        {
            hasGoal = true;
            goal = corridor.target;
        }
        else if (agent.cornerFlags[0] & (kCornerEnd | kCornerOffMesh))
        {
            hasGoal = true;
            goal = agent.cornerPoints[0];
        }
        if (hasGoal && Distance(agent.npos, goal) < R)
        {
            agent.boundary.Clear();
            continue;
        }
        const NavMeshPolyRef first = corridor.FirstPoly();
        // 0.0625 is a quarter squared: the walls are collected again once the agent has moved over
        // R / 4 from the last centre, 1.125 for an R of 4.5, or has changed polygon.
        if (agent.boundary.polyRef != first || SqrMagnitude(agent.npos - agent.boundary.centre) > R * R * 0.0625f)
            agent.boundary.Update(first, agent.npos, R, query, context.filters[slot]);
    }
}
} // namespace orvex
