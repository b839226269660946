/*
 * Turns corridors and neighbours into motion. Steering writes the wanted velocity dvel, avoidance
 * samples nvel from it, and integration moves npos and bends vel towards nvel within the
 * acceleration limit. Collisions then push overlapping agents apart, the navmesh move brings npos
 * back onto the corridor, and the reported velocity is derived from the distance covered. Each
 * step relies on the fields left by the one before, so the order matters; reportedVelocity even
 * holds a position between integration and the last step. Agents on a link are mostly passed over
 * here.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "Runtime/AI/Crowd/CrowdAgentPasses.h"
#include "Runtime/AI/Crowd/CrowdFrame.h"
#include "Runtime/AI/Crowd/ObstacleAvoidance.h"
#include "Runtime/AI/CrowdManager.h"
#include "Runtime/AI/HeightMeshQuery.h"
#include "Runtime/AI/NavGeometry.h"

namespace orvex
{
namespace
{
const Vector3f kStill(0.0f, 0.0f, 0.0f);

// A quaternion and its negation describe the same rotation, so both the difference and the sum are
// tested. The limit is on the squared distance, about 1e-5 in length.
bool SameRotation(const Quaternionf& a, const Quaternionf& b)
{
    const float d0 =
        (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z) + (a.w - b.w) * (a.w - b.w);
    const float d1 =
        (a.x + b.x) * (a.x + b.x) + (a.y + b.y) * (a.y + b.y) + (a.z + b.z) * (a.z + b.z) + (a.w + b.w) * (a.w + b.w);
    return d0 <= 1e-10f || d1 <= 1e-10f;
}

// Tells whether avoidance is mutual: an agent that does not list the other one will not make way
// for it. Kind and slot are compared, not the generation.
bool ListsNeighbour(const CrowdAgent& agent, int32_t slot)
{
    for (int i = 0; i < agent.neighbourCount; ++i)
        if (CrowdHandleKind(agent.neighbours[i].handle) == kCrowdAgentHandle &&
            int32_t(CrowdHandleIndex(agent.neighbours[i].handle)) == slot)
            return true;
    return false;
}

Vector3f HorizontalUnit(const Vector3f& v)
{
    const float len = std::sqrt(v.x * v.x + v.z * v.z);
    // A vector too short on the ground plane has no direction, so +X is used and an overlap is
    // still pushed somewhere. (3, 9, 4) gives (0.6, 0, 0.8): the height is ignored.
    return len < 0.0001f ? Vector3f(1.0f, 0.0f, 0.0f) : Vector3f(v.x / len, 0.0f, v.z / len);
}

// How deep the circle (origin, r) lies in the convex hull (clockwise).
float DepthInHull(const Vector2f* hull, int n, float r)
{
    // Finds the edge met by the ray from the centroid through the origin, then measures from the
    // origin to that edge. The hull needs at least three points. If the left edge is 0.2 away and
    // r is 0.5, an origin inside gives 0.7, the way out plus the radius, while an origin outside
    // gives 0.3, the part of the circle that overlaps.
    Vector2f centroid(0.0f, 0.0f);
    for (int i = 0; i < n; ++i)
        centroid = centroid + hull[i];
    centroid = Vector2f(centroid.x / float(n), centroid.y / float(n));
    const Vector2f dir(-centroid.x, -centroid.y);
    bool inside = true;
    int crossed = 0;
    // If the centroid is the origin the ray has no direction, each edge fails the den test and
    // edge 0 stays chosen.
    float bestDistanceSqr = FLT_MAX;
    for (int i = 0; i < n; ++i)
    {
        const Vector2f& a = hull[i];
        const Vector2f& b = hull[(i + 1) % n];
        const Vector2f e = b - a;
        // Clockwise: the inside lies right of every edge.
        if (e.x * (0.0f - a.y) - e.y * (0.0f - a.x) > 0.0f)
            inside = false;
        // The ray centroid + t dir against the edge a + s e.
        const float den = dir.x * e.y - dir.y * e.x;
        if (std::fabs(den) > 1e-12f)
        {
            const Vector2f w = a - centroid;
            const float t = (w.x * e.y - w.y * e.x) / den;
            const float s = (w.x * dir.y - w.y * dir.x) / den;
            if (t >= 0.0f && s >= 0.0f && s <= 1.0f)
            {
                // t is in units of dir, which is the same for each edge, so comparing t squared is
                // enough to find the nearest crossing.
                const float dSqr = t * t;
                if (dSqr < bestDistanceSqr)
                {
                    bestDistanceSqr = dSqr;
                    crossed = i;
                }
            }
        }
    }
    const Vector2f& a = hull[crossed];
    const Vector2f& b = hull[(crossed + 1) % n];
    const Vector2f e = b - a;
    // This is the squared length, which is what the projection onto the edge divides by. An edge
    // of zero length falls back to its start point.
    const float len = e.x * e.x + e.y * e.y;
    const float s = len > 0.0f ? std::clamp(-(a.x * e.x + a.y * e.y) / len, 0.0f, 1.0f) : 0.0f;
    const float px = a.x + e.x * s, pz = a.y + e.y * s;
    const float distance = std::sqrt(px * px + pz * pz);
    // From inside, the circle has to travel to the edge and then clear it by its full radius.
    if (inside)
        return distance + r;
    return distance < r ? r - distance : 0.0f;
}

float ObstacleDepth(const CrowdObstacle& obstacle, const CrowdAgent& agent, const Quaternionf& inverse,
                    Vector3f& localCentre)
{
    const float r = agent.params.radius;
    const float h = agent.params.height;
    // Everything is expressed in the frame of the agent's tile with the agent's feet at the
    // origin, so its body fills the heights 0 to h and the rest is a flat problem. The caller
    // reuses localCentre for the push direction.
    localCentre = RotateVectorByQuat(inverse, obstacle.position - agent.npos);
    const Vector3f ax = RotateVectorByQuat(inverse, obstacle.axisX);
    const Vector3f ay = RotateVectorByQuat(inverse, obstacle.axisY);
    const Vector3f az = RotateVectorByQuat(inverse, obstacle.axisZ);
    if (obstacle.shape == kCrowdObstacleCapsule)
    {
        const CapsuleSlice slice = SliceCapsule(localCentre, obstacle.extents, ay, 0.0f, h);
        // No part of the capsule lies within the agent's height, so it passes above or below.
        if (slice.count == 0)
            return 0.0f;
        float t;
        // A slice is a disc around one point or a rounded strip around a segment. With r = 0.5, a
        // slice radius of 0.3 and a distance of 0.6, the depth is 0.2.
        const Vector3f origin(0.0f, 0.0f, 0.0f);
        const float distSqr = slice.count == 1 ? SqrDistance2D(origin, slice.points[0])
                                               : DistancePointSegmentSqr2D(origin, slice.points[0], slice.points[1], t);
        return std::max(0.0f, r + slice.radius - std::sqrt(distSqr));
    }
    Vector2f points[32];
    const int n = SliceBox(localCentre, obstacle.extents, ax, ay, az, 0.0f, h, points);
    dynamic_array<Vector2f> hull(kMemTempAlloc);
    ComputeConvexHull2D(hull, points, n);
    // Fewer than three hull points enclose no area, and DepthInHull could not take them.
    if (hull.size() < 3)
        return 0.0f;
    return DepthInHull(hull.data(), int(hull.size()), r);
}
} // namespace

void CalculateSteering(const CrowdSlice& slice, const CrowdFrameContext& context, float dt)
{
    for (int i = 0; i < slice.count; ++i)
    {
        const int32_t slot = slice.indices[i];
        CrowdAgent& agent = slice.agents[slot];
        // Braking is decided afresh each frame; a flag left over would make integration bypass
        // avoidance.
        agent.flags &= uint8_t(~kCrowdAgentBraking);
        if (agent.state != kCrowdAgentWalking)
        {
            agent.desiredSpeed = 0.0f;
            agent.dvel = kStill;
            continue;
        }
        PathCorridor& corridor = agent.corridor;
        Vector3f dir = kStill;
        if (agent.cornerCount > 0)
            dir = agent.cornerPoints[0] - agent.npos;
        else if (corridor.pathCount > 0)
            dir = corridor.target - agent.npos;
        const float dirLength = Magnitude(dir);
        // With no distance to go, dir stays zero instead of being divided by zero, and the agent
        // wants no velocity.
        if (dirLength != 0.0f)
            dir = dir / dirLength;

        const CrowdAgentParams& params = agent.params;
        float desiredSpeed = (agent.flags & kCrowdAgentStopped) ? 0.0f : params.speed;
        // An unknown remaining distance is infinite and does not stop the agent. With no corners
        // and a single polygon this stop is left out.
        if (agent.remainingDistance < params.stoppingDistance && (agent.cornerCount > 0 || corridor.pathCount > 1))
            desiredSpeed = 0.0f;

        if (params.updateFlags & kCrowdUpdateAutoBraking)
        {
            const float D = 2.0f * params.radius;
            // If the last corner is not the end of the route, goal stays at D, g is not below D
            // and the slowing branch is not entered.
            float goal = D;
            if (agent.cornerCount == 0)
                goal = Distance(agent.npos, corridor.target);
            else if (agent.cornerFlags[agent.cornerCount - 1] & kCornerEnd)
                goal = Distance(agent.npos, agent.cornerPoints[agent.cornerCount - 1]);
            const float g = std::min(goal, D);
            const float v = Magnitude(agent.vel);
            const float step = v * dt;
            bool braked = false;
            // The agent would reach the target within this step, so it is put there rather than
            // overshooting and turning back. With radius 0.5, speed 3 and dt 0.1 the step is 0.3,
            // and a goal 0.2 away is taken at once.
            if ((g < step + 0.0001f && g < D) || (D < step && goal < step))
            {
                corridor.position = corridor.target;
                agent.npos = corridor.target;
                // The position is now the target, so the corridor shrinks to its last polygon;
                // otherwise its first polygon would not be the one under the agent.
                if (corridor.pathCount > 1)
                {
                    corridor.path[0] = corridor.LastPoly();
                    corridor.pathCount = 1;
                }
                desiredSpeed = 0.0f;
                agent.vel = kStill;
                braked = true;
            }
            else if (g < D && v * D > params.speed * g)
            {
                // Speed has to fall in proportion to the distance left. The term v * v / (2 g) is
                // the constant deceleration that stops within g: with v = 3, g = 0.6 and dt = 0.1,
                // the speed drops by 0.75 to 2.25.
                desiredSpeed = v - v * v * dt / (2.0f * g);
                braked = true;
            }
            if (braked)
            {
                // An empty boundary gives avoidance no walls this frame, and the flag makes
                // integration follow dvel directly instead of the sampled nvel.
                agent.boundary.Clear();
                agent.flags |= kCrowdAgentBraking;
            }
        }
        agent.desiredSpeed = desiredSpeed;
        agent.dvel = dir * desiredSpeed;

        // Separation: neighbours closer than 2.5 radii push the agent away, more strongly the
        // nearer they are.
        const float range = 2.5f * params.radius;
        Vector3f sum = kStill;
        float count = 0.0f;
        for (int k = 0; k < agent.neighbourCount; ++k)
        {
            const CrowdHandle handle = agent.neighbours[k].handle;
            if (CrowdHandleKind(handle) != kCrowdAgentHandle)
                continue;
            const CrowdAgentSnapshot& other = context.snapshot[CrowdHandleIndex(handle)];
            const Vector3f diff = agent.npos - other.npos;
            const float dSqr = SqrMagnitude(diff);
            // Coinciding agents give no direction to push in and are left to the collision pass.
            if (dSqr < 0.00001f || dSqr > range * range)
                continue;
            const float d = std::sqrt(dSqr);
            const float ratio = d / range;
            // With r = 0.4 the range is 1. At d = 0.5 and equal priorities the weight is 0.5 * 2 *
            // 0.75 * 0.7 / 0.5 = 1.05, a push of 0.525 after multiplying by diff. A less important
            // neighbour has share 0 and adds nothing, but still counts in the average.
            const float weight =
                ResponsibilityShare(params.priority, other.priority) * 2.0f * (1.0f - ratio * ratio) * 0.7f / d;
            sum += diff * weight;
            count += 1.0f;
        }
        if (count > 0.0001f)
        {
            agent.dvel += sum / count;
            const float lengthSqr = SqrMagnitude(agent.dvel);
            const float speedSqr = desiredSpeed * desiredSpeed;
            // For an agent that wants speed 0 the factor is 0, so separation cannot set a stopped
            // agent moving.
            if (lengthSqr > speedSqr)
                agent.dvel = agent.dvel * (speedSqr / lengthSqr);
        }
    }
}

void ComputeAvoidance(const CrowdSlice& slice, const CrowdFrameContext& context, ObstacleAvoidanceQuery& query)
{
    for (int i = 0; i < slice.count; ++i)
    {
        const int32_t slot = slice.indices[i];
        CrowdAgent& agent = slice.agents[slot];
        if (agent.state == kCrowdAgentOnLink)
            continue;
        const CrowdAgentParams& params = agent.params;
        if ((params.updateFlags & kCrowdUpdateObstacleAvoidance) == 0)
        {
            // Without avoidance the wanted velocity is passed on, because integration reads nvel
            // for agents that are not braking.
            agent.nvel = agent.dvel;
            continue;
        }
        const Quaternionf rotation = TileRotation(context.navMesh, agent.corridor.FirstPoly());
        query.Reset(params.radius, params.height, agent.npos, rotation);
        const Vector3f up = RotateVectorByQuat(rotation, Vector3f(0.0f, 1.0f, 0.0f));
        for (int k = 0; k < agent.neighbourCount; ++k)
        {
            const CrowdHandle handle = agent.neighbours[k].handle;
            const uint32_t index = CrowdHandleIndex(handle);
            if (CrowdHandleKind(handle) == kCrowdAgentHandle)
            {
                // Parameters, corridor and neighbour list can be read from the live record because
                // this pass does not write them. Position and velocity have to come from the
                // snapshot, as another slice may already have integrated this agent.
                const CrowdAgent& other = context.agents[index];
                const CrowdAgentSnapshot& seen = context.snapshot[index];
                float share = ResponsibilityShare(params.priority, seen.priority);
                // The other agent does not see this one and will not give way, so this one takes
                // the whole evasion.
                if (!ListsNeighbour(other, slot))
                    share = 1.0f;
                const Quaternionf otherRotation = TileRotation(context.navMesh, other.corridor.FirstPoly());
                // Circles work only if both agents stand upright in the same frame. On tiles
                // placed with another rotation the other agent leans, and is added as a capsule
                // around its own middle instead.
                if (SameRotation(rotation, otherRotation))
                {
                    const float offset = Dot(seen.npos - agent.npos, up);
                    // The bodies must overlap in height. With heights 2 here and 1.5 there,
                    // offsets from -1.5 to 2 are accepted, so agents on another floor are ignored.
                    if (offset >= -other.params.height && offset <= params.height)
                        query.AddCircle(seen.npos, other.params.radius, share, seen.vel);
                }
                else
                {
                    const Vector3f otherUp = RotateVectorByQuat(otherRotation, Vector3f(0.0f, 1.0f, 0.0f));
                    const float half = other.params.height * 0.5f;
                    query.AddCapsuleObstacle(seen.npos + otherUp * half,
                                             Vector3f(other.params.radius, half, other.params.radius), otherUp,
                                             seen.vel);
                }
            }
            else if (CrowdHandleKind(handle) == kCrowdObstacleHandle)
            {
                const CrowdObstacle& obstacle = context.obstacles[index];
                if (obstacle.shape == kCrowdObstacleCapsule)
                    query.AddCapsuleObstacle(obstacle.position, obstacle.extents, obstacle.axisY, obstacle.velocity);
                else if (obstacle.shape == kCrowdObstacleBox)
                    query.AddBoxObstacle(obstacle.position, obstacle.extents, obstacle.axisX, obstacle.axisY,
                                         obstacle.axisZ, obstacle.velocity);
            }
        }
        for (int k = 0; k < agent.boundary.segmentCount; ++k)
            query.AddWallSegment(agent.boundary.segments[k].start, agent.boundary.segments[k].end);
        // Clamped at the top so a large avoidance type uses the last parameter set instead of
        // reading past the array.
        const int set = std::min(int(params.obstacleAvoidanceType), CrowdManager::kParamSetCount - 1);
        query.SampleVelocityAdaptive(agent.nvel, agent.vel, agent.dvel, agent.desiredSpeed, context.predictionTime,
                                     context.avoidanceParams[set]);
    }
}

void IntegrateAgents(const CrowdSlice& slice, float dt)
{
    for (int i = 0; i < slice.count; ++i)
    {
        CrowdAgent& agent = slice.agents[slice.indices[i]];
        // Stores the starting position, not a velocity, until ComputeReportedVelocities turns it
        // into one. It is set for agents on links too, since they also get a reported velocity.
        agent.reportedVelocity = agent.npos;
        if (agent.state == kCrowdAgentOnLink)
            continue;
        // The position advances with the velocity from before this frame's change; the new one
        // takes effect in the next frame.
        agent.npos += agent.vel * dt;
        const float maxDelta = agent.params.acceleration * dt;
        if (agent.flags & kCrowdAgentBraking)
        {
            // A braking agent may slow down as sharply as steering asks, but speeding up still
            // obeys the acceleration limit.
            if (Magnitude(agent.vel) < Magnitude(agent.dvel))
            {
                const Vector3f dv = agent.dvel - agent.vel;
                const float len = Magnitude(dv);
                if (len > maxDelta)
                    agent.dvel = agent.vel + dv * (maxDelta / len);
            }
            agent.vel = agent.nvel = agent.dvel;
            continue;
        }
        const Vector3f dv = agent.nvel - agent.vel;
        const float len = Magnitude(dv);
        // With an acceleration of 8 and dt 0.1 the velocity changes by at most 0.8, so going from
        // rest to 3.5 takes five frames. Smaller changes are taken whole, which also keeps a zero
        // length out of the division.
        if (len > maxDelta)
            agent.vel += dv * (maxDelta / len);
        else
            agent.vel = agent.nvel;
    }
}

void ResolveCollisions(const CrowdFrameContext& context)
{
    // Each round first computes all displacements from unchanged positions and then applies them
    // together, so the order of the agents has no effect. Several rounds are needed because a push
    // can create a new overlap. The neighbour lists are not refreshed in between.
    for (int iteration = 0; iteration < 4; ++iteration)
    {
        for (int i = 0; i < context.activeAgentCount; ++i)
        {
            const int32_t slot = context.activeAgents[i];
            CrowdAgent& agent = context.agents[slot];
            if (agent.state == kCrowdAgentOnLink)
                continue;
            const float r = agent.params.radius;
            Vector3f sum = kStill;
            float count = 0.0f;
            bool haveInverse = false;
            Quaternionf inverse;
            for (int k = 0; k < agent.neighbourCount; ++k)
            {
                const CrowdHandle handle = agent.neighbours[k].handle;
                const uint32_t index = CrowdHandleIndex(handle);
                if (CrowdHandleKind(handle) == kCrowdAgentHandle)
                {
                    const CrowdAgent& other = context.agents[index];
                    const Vector3f diff = agent.npos - other.npos;
                    const float reach = r + other.params.radius;
                    const float dSqr = SqrMagnitude(diff);
                    if (dSqr > reach * reach)
                        continue;
                    const float d = std::sqrt(dSqr);
                    const float penetration = reach - d;
                    if (d < 0.0001f)
                    {
                        const Vector3f& dv = agent.dvel;
                        // Agents at the same spot have no direction between them, so they step
                        // sideways to their wanted velocity. Comparing slots gives the two
                        // opposite sides, so a pair that wants the same velocity still comes
                        // apart.
                        sum += slot < int32_t(index) ? Vector3f(dv.z, 0.0f, -dv.x) * 0.01f
                                                     : Vector3f(-dv.z, 0.0f, dv.x) * 0.01f;
                    }
                    else
                    {
                        const float pf = ResponsibilityShare(agent.params.priority, other.params.priority);
                        // Two agents of radius 0.5 and equal priority, 0.8 apart, overlap by 0.2.
                        // Each moves 0.5 * 0.2 * 0.7 = 0.07, leaving 0.94 after the first round.
                        // With unequal priorities the less important one does all the moving.
                        sum += diff * (pf * penetration * 0.7f / d);
                    }
                    count += 1.0f;
                }
                else if (CrowdHandleKind(handle) == kCrowdObstacleHandle)
                {
                    const CrowdObstacle& obstacle = context.obstacles[index];
                    if (obstacle.shape != kCrowdObstacleCapsule && obstacle.shape != kCrowdObstacleBox)
                        continue;
                    // The tile rotation is looked up at most once per agent and round, and only if
                    // an obstacle needs it.
                    if (!haveInverse)
                    {
                        inverse = Conjugate(TileRotation(context.navMesh, agent.corridor.FirstPoly()));
                        haveInverse = true;
                    }
                    Vector3f localCentre;
                    const float depth = ObstacleDepth(obstacle, agent, inverse, localCentre);
                    if (depth > 0.0f)
                    {
                        sum += HorizontalUnit(-localCentre) * (depth * 0.7f);
                        count += 1.0f;
                    }
                }
            }
            // The average rather than the sum, so an agent in a crowd is not thrown far by many
            // pushes in the same direction.
            agent.disp = count > 0.0001f ? sum / count : kStill;
        }
        for (int i = 0; i < context.activeAgentCount; ++i)
        {
            CrowdAgent& agent = context.agents[context.activeAgents[i]];
            if (agent.state != kCrowdAgentOnLink)
                agent.npos += agent.disp;
        }
    }
}

void MoveAgentsOnNavMesh(const CrowdSlice& slice, const CrowdFrameContext& context, NavMeshQuery& query)
{
    for (int i = 0; i < slice.count; ++i)
    {
        const int32_t slot = slice.indices[i];
        CrowdAgent& agent = slice.agents[slot];
        if (agent.state == kCrowdAgentOnLink)
        {
            // No corners are worked out on a link, so the distance is reported as unknown.
            agent.remainingDistance = std::numeric_limits<float>::infinity();
            continue;
        }
        PathCorridor& corridor = agent.corridor;
        // Integration and collisions moved npos freely. The corridor follows it as far as the
        // navmesh allows, and the position it reaches becomes the agent's.
        corridor.MovePosition(agent.npos, query, context.filters[slot]);
        agent.npos = corridor.position;
        // Keeps an idle agent's corridor down to the polygon it was pushed onto, so that no trail
        // of polygons builds up.
        if (agent.state == kCrowdAgentIdle)
            corridor.Reset(corridor.FirstPoly(), agent.npos);
        // Recomputed after the move, since corners are measured from the corridor position. The
        // next frame's repath marking reads these corners before new ones are found.
        FindCorners(agent, query);
        agent.remainingDistance = GetCornersPathLength(agent);
    }
}

void SnapAgentHeights(const CrowdSlice& slice, const HeightMeshQuery* heightQuery)
{
    if (heightQuery == nullptr)
        return;
    for (int i = 0; i < slice.count; ++i)
    {
        CrowdAgent& agent = slice.agents[slice.indices[i]];
        // Only npos is handed over; the corridor position stays on the navmesh.
        if (agent.state != kCrowdAgentOnLink)
            heightQuery->GetHeight(agent.npos);
    }
}

void ComputeReportedVelocities(const CrowdSlice& slice, float dt)
{
    // A frame of no length reports no motion rather than infinities.
    const float inverse = dt != 0.0f ? 1.0f / dt : 0.0f;
    for (int i = 0; i < slice.count; ++i)
    {
        CrowdAgent& agent = slice.agents[slice.indices[i]];
        // Reads the starting position stored by IntegrateAgents and overwrites it, so this must
        // run exactly once per integration. Moving 0.35 in 0.1 seconds reports 3.5.
        agent.reportedVelocity = (agent.npos - agent.reportedVelocity) * inverse;
    }
}
} // namespace orvex
