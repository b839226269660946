/*
 * Chooses an agent's velocity by scoring candidates against nearby shapes in the agent's local x-z
 * plane. Reset starts an agent, the Add methods flatten world-space agents, obstacles and walls
 * into circles, rectangles and segments, and SampleVelocityAdaptive scores candidates with Penalty
 * and turns the best one back to world space. Reset has to come first, because the Add methods use
 * its frame, radius and height as they store shapes. Penalty in turn relies on values the sampler
 * prepares: the inverse top speed, the blended circle velocities and the rectangles' midpoints and
 * directions.
 */
#include "Runtime/AI/Crowd/ObstacleAvoidance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/AI/CrowdManager.h"
#include "Runtime/AI/NavGeometry.h"

namespace orvex
{
namespace
{
const float kNearSqr = 0.0025f;
const float kWallTimeFactor = 0.5f;

float Dot2(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.x + a.y * b.y;
}
float Length2(const Vector2f& v)
{
    return std::sqrt(Dot2(v, v));
}
Vector2f Flat(const Vector3f& v)
{
    return Vector2f(v.x, v.z);
}
// Segment parameter from (num / den) clamped to [0, 1]; a flat segment gives
// its end on the side num points to.
float SegmentParam(float num, float den)
{
    if (std::fabs(den) < 1e-6f)
        return num > 0.0f ? 1.0f : 0.0f;
    return std::clamp(num / den, 0.0f, 1.0f);
}
float DistSqrPointSegment2(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f d = b - a;
    const float len = Dot2(d, d);
    float t = len > 0.0f ? Dot2(p - a, d) / len : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const Vector2f q = Vector2f(a.x + d.x * t - p.x, a.y + d.y * t - p.y);
    return Dot2(q, q);
}
// t0 and t1 of the origin moving with v against a circle; false when it
// never meets it.
bool SweepCircle(const Vector2f& centre, float radius, const Vector2f& v, float& t0, float& t1)
{
    const float a = Dot2(v, v);
    if (a < 0.0001f)
        return false;
    // Solves |v t - centre| = radius for t. Centre (3, 0), radius 1 and v (1, 0) give b 3, k 8 and
    // disc 1, so t0 is 2 and t1 is 4. Both are negative when the circle lies behind.
    const float b = Dot2(v, centre);
    const float k = Dot2(centre, centre) - radius * radius;
    const float disc = b * b - a * k;
    if (disc < 0.0f)
        return false;
    const float s = std::sqrt(disc);
    t0 = (b - s) / a;
    t1 = (b + s) / a;
    return true;
}
} // namespace

// Works on the capsule's core segment from e0 to e1 and picks the part of it near the band. The
// count stays 0 when the capsule misses the band.
CapsuleSlice SliceCapsule(const Vector3f& c, const Vector3f& extents, const Vector3f& inAxis, float y0, float y1)
{
    CapsuleSlice out;
    const float R = std::max(extents.x, extents.z);
    const float H = extents.y;
    // Turning the axis upward makes e0 the lower end, so span is not negative; the branches below
    // rely on that.
    const Vector3f a = inAxis.y < 0.0f ? -inAxis : inAxis;
    // extents.y includes the round caps. When it is no larger than R the core shrinks to a point
    // and the capsule is a sphere.
    const float L = std::max(H - R, 0.0f);
    const Vector3f e0 = c - a * L;
    const Vector3f e1 = c + a * L;
    const float ylo = e0.y, yhi = e1.y;
    // How far in height the cuts below reach past the band's planes: 0 for an upright axis, R for
    // a level one.
    const float B = (1.0f - a.y) * R;
    const float span = yhi - ylo;
    auto at = [&](float t) { return Lerp3(e0, e1, t); };
    if (ylo > y1)
    {
        const float d = ylo - y1;
        // The core lies wholly above the band, so only its surroundings can dip in. With R 0.5 and
        // d 0.3 the sphere around e0 has radius 0.4 at the band's top plane.
        if (R < d)
            return out;
        out.points[0] = e0;
        out.radius = std::sqrt(R * R - d * d);
        out.count = 1;
        if (a.y > 0.99f)
            return out;
        out.points[1] = R <= yhi - y1 ? at(SegmentParam(B + d, span)) : e1;
        out.radius = R;
        out.count = 2;
        return out;
    }
    if (y0 > yhi)
    {
        const float d = y0 - yhi;
        if (R < d)
            return out;
        out.points[0] = e1;
        out.radius = std::sqrt(R * R - d * d);
        out.count = 1;
        if (a.y > 0.99f)
            return out;
        out.points[1] = R > y0 - ylo ? e0 : at(SegmentParam(y0 - ylo - B, span));
        out.radius = R;
        out.count = 2;
        return out;
    }
    // The core reaches into the band, and an end outside it is cut back. An upright core from -1
    // to 3 with the band 0 to 2 has B 0 and span 4, so the parameters 0.25 and 0.75 give points at
    // heights 0 and 2.
    out.points[0] = y0 > ylo ? at(SegmentParam(y0 - ylo - B, span)) : e0;
    out.points[1] = y1 < yhi ? at(SegmentParam(y1 - ylo + B, span)) : e1;
    out.radius = R;
    out.count = 2;
    return out;
}

// Writes to out without a bound: 8 corners and 2 crossings for each of 12 index pairs make 32 at
// most. The points can repeat and follow no outline order, so AddBoxObstacle builds a hull from
// them.
int SliceBox(const Vector3f& c, const Vector3f& e, const Vector3f& ax, const Vector3f& ay, const Vector3f& az, float y0,
             float y1, Vector2f* out)
{
    Vector3f corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = c + ax * ((i & 1) ? e.x : -e.x) + ay * ((i & 2) ? e.y : -e.y) + az * ((i & 4) ? e.z : -e.z);
    int n = 0;
    for (const Vector3f& p : corners)
        if (p.y > y0 && p.y < y1)
            out[n++] = Flat(p);
    static const int kEdges[12][2] = {{1, 0}, {3, 1}, {2, 3}, {0, 2}, {5, 4}, {7, 5},
                                      {6, 7}, {4, 6}, {4, 0}, {5, 1}, {7, 2}, {6, 3}};
    for (const auto& edge : kEdges)
    {
        Vector3f lo = corners[edge[0]], hi = corners[edge[1]];
        if (lo.y > hi.y)
            std::swap(lo, hi);
        if (hi.y - lo.y <= 0.0f)
            continue;
        for (const float y : {y1, y0})
            if (lo.y <= y && hi.y >= y)
                out[n++] = Flat(Lerp3(lo, hi, (y - lo.y) / (hi.y - lo.y)));
    }
    return n;
}

void ObstacleAvoidanceQuery::Reset(float radius, float height, const Vector3f& origin, const Quaternionf& rotation)
{
    m_CircleCount = m_SegmentCount = m_RectangleCount = 0;
    m_Radius = radius;
    m_Height = height;
    m_Origin = origin;
    m_Rotation = rotation;
}

Vector3f ObstacleAvoidanceQuery::ToLocalPoint(const Vector3f& p) const
{
    return RotateVectorByQuat(Conjugate(m_Rotation), p - m_Origin);
}
Vector3f ObstacleAvoidanceQuery::ToLocalDirection(const Vector3f& v) const
{
    return RotateVectorByQuat(Conjugate(m_Rotation), v);
}
Vector3f ObstacleAvoidanceQuery::ToWorldDirection(const Vector3f& v) const
{
    return RotateVectorByQuat(m_Rotation, v);
}

void ObstacleAvoidanceQuery::PushCircle(const Vector2f& position, float radius, float weight, const Vector2f& velocity)
{
    if (m_CircleCount >= kMaxShapes)
        return;
    Circle& c = m_Circles[m_CircleCount++];
    c.position = position;
    c.velocity = velocity;
    c.radius = radius;
    c.weight = weight;
    c.blended = Vector2f(weight * velocity.x, weight * velocity.y);
    // Below 0 when the origin is already inside the circle. Position (3, 0) with radius 1 gives 8.
    c.offset = Dot2(position, position) - radius * radius;
}

void ObstacleAvoidanceQuery::PushRectangle(const Vector2f& p0, const Vector2f& p1, float radius, float weight,
                                           const Vector2f& velocity)
{
    if (m_RectangleCount >= kMaxShapes)
        return;
    Rectangle& r = m_Rectangles[m_RectangleCount++];
    r.p0 = p0;
    r.p1 = p1;
    r.velocity = velocity;
    r.radius = radius;
    r.weight = weight;
    r.midpoint = Vector2f(0.0f, 0.0f);
    r.direction = Vector2f(0.0f, 0.0f);
    r.halfLength = 0.0f;
}

void ObstacleAvoidanceQuery::AddCircle(const Vector3f& position, float radius, float weight, const Vector3f& velocity)
{
    // Growing the circle by the agent's own radius lets Penalty sweep the agent as a point: two
    // radii of 0.5 make a circle of 1.
    PushCircle(Flat(ToLocalPoint(position)), m_Radius + radius, weight, Flat(ToLocalDirection(velocity)));
}

void ObstacleAvoidanceQuery::AddCapsuleObstacle(const Vector3f& centre, const Vector3f& extents, const Vector3f& axis,
                                                const Vector3f& velocity)
{
    const CapsuleSlice slice = SliceCapsule(ToLocalPoint(centre), extents, ToLocalDirection(axis), 0.0f, m_Height);
    const Vector2f vel = Flat(ToLocalDirection(velocity));
    const float radius = m_Radius + slice.radius;
    for (int i = 0; i < slice.count; ++i)
        PushCircle(Flat(slice.points[i]), radius, 1.0f, vel);
    if (slice.count == 2)
        PushRectangle(Flat(slice.points[0]), Flat(slice.points[1]), radius, 1.0f, vel);
}

void ObstacleAvoidanceQuery::AddBoxObstacle(const Vector3f& centre, const Vector3f& extents, const Vector3f& axisX,
                                            const Vector3f& axisY, const Vector3f& axisZ, const Vector3f& velocity)
{
    dynamic_array<Vector2f> points(kMemTempAlloc);
    points.resize_uninitialized(32);
    const int n = SliceBox(ToLocalPoint(centre), extents, ToLocalDirection(axisX), ToLocalDirection(axisY),
                           ToLocalDirection(axisZ), 0.0f, m_Height, points.data());
    dynamic_array<Vector2f> hull(kMemTempAlloc);
    ComputeConvexHull2D(hull, points.data(), n);
    const int h = int(hull.size());
    if (h < 3)
        return;
    const Vector2f vel = Flat(ToLocalDirection(velocity));
    // Picks the edges that matter to the agent. The cross product is not above 0 when the origin
    // is on the edge's line or left of a to b: a (1, 2) and b (-1, 2) give -4 and count, while the
    // reverse edge gives 4. The outcome therefore depends on the hull's winding.
    auto counts = [&](int i)
    {
        // The edge from vertex i to vertex i + 1.
        const Vector2f& a = hull[uint32_t(i)];
        const Vector2f& b = hull[uint32_t((i + 1) % h)];
        if ((b.y - a.y) * (0.0f - a.x) - (0.0f - a.y) * (b.x - a.x) <= 0.0f)
            return true;
        const Vector2f d = b - a;
        const float len = Length2(d);
        if (len <= 0.0f)
            return false;
        const Vector2f push(-d.y / len * m_Radius, d.x / len * m_Radius);
        return DistSqrPointSegment2(Vector2f(0.0f, 0.0f), a + push, b + push) < kNearSqr;
    };
    bool edgeCounts[32];
    for (int i = 0; i < h && i < 32; ++i)
        edgeCounts[i] = counts(i);
    // Runs after all flags are known, because a vertex needs those of the edges before and after
    // it. A vertex gets one circle even when both its edges count.
    for (int i = 0; i < h && i < 32; ++i)
    {
        const int prev = (i + h - 1) % h;
        const bool in = edgeCounts[prev];
        if (in)
            PushRectangle(hull[uint32_t(prev)], hull[uint32_t(i)], m_Radius, 1.0f, vel);
        if (in || edgeCounts[i])
            PushCircle(hull[uint32_t(i)], m_Radius, 1.0f, vel);
    }
}

// Walls are one-sided: one further off than the near distance is dropped when the agent is to the
// left of start to end. The agent's radius is not added to walls.
void ObstacleAvoidanceQuery::AddWallSegment(const Vector3f& start, const Vector3f& end)
{
    if (m_SegmentCount >= kMaxShapes)
        return;
    Vector2f s = Flat(ToLocalPoint(start));
    Vector2f e = Flat(ToLocalPoint(end));
    const Vector2f origin(0.0f, 0.0f);
    if (DistSqrPointSegment2(origin, s, e) < kNearSqr)
    {
        const Vector2f d = e - s;
        const float len = Length2(d);
        const Vector2f u = len < 0.00001f ? Vector2f(0.0f, 0.0f) : Vector2f(d.x / len, d.y / len);
        const Vector2f n(-u.y, u.x);
        const float signedDistance = Dot2(origin - s, n);
        // Shifts the wall along its left normal until the agent is at least 0.025 to its right. A
        // signedDistance of 0.01 gives k 0.035 and leaves -0.025; at -0.04 k is 0 and the wall
        // stays.
        const float k = std::max(0.0f, 0.025f + signedDistance);
        s = s + Vector2f(n.x * k, n.y * k);
        e = e + Vector2f(n.x * k, n.y * k);
    }
    else
    {
        const Vector2f d = e - s;
        if (d.y * (0.0f - s.x) - (0.0f - s.y) * d.x < 0.0f)
            return;
    }
    Segment& seg = m_Segments[m_SegmentCount++];
    seg.start = s;
    seg.end = e;
    seg.timeFactor = kWallTimeFactor;
}

float ObstacleAvoidanceQuery::Penalty(const Vector2f& v, const Vector2f& vel, const Vector2f& dvel,
                                      const ObstacleAvoidanceParams& params, float horizon, float best) const
{
    const Vector2f toDesired = v - dvel;
    const Vector2f toCurrent = v - vel;
    const float velocityTerms = params.weightDesiredVelocity * Length2(toDesired) * m_InvMaxSpeed +
                                params.weightCurrentVelocity * Length2(toCurrent) * m_InvMaxSpeed;
    // With a time weight not below 0 the time term only adds, so the sum
    // could not be smaller.
    if (velocityTerms >= best && params.weightTimeOfImpact >= 0.0f)
        return velocityTerms;
    // Contacts later than the horizon are ignored, and with no contact the time term is at its
    // mildest.
    float tmin = horizon;
    for (int i = 0; i < m_CircleCount; ++i)
    {
        const Circle& c = m_Circles[i];
        // Weight 1 gives the velocity relative to the circle; weight 0.5 measures against the
        // average of the circle's and the agent's current velocity.
        const Vector2f vab(v.x - c.blended.x, v.y - c.blended.y);
        const float a = Dot2(vab, vab);
        if (a < 0.0001f)
            continue;
        const float b = Dot2(vab, c.position);
        const float disc = b * b - a * c.offset;
        if (disc < 0.0f)
            continue;
        const float root = std::sqrt(disc);
        float t0 = (b - root) / a;
        const float t1 = (b + root) / a;
        // The origin is already inside, so the entry time is negative. The ratio favours the quick
        // way out: t0 -3 and t1 1 give 6, while -1 and 3 give about 0.67.
        if (t0 < 0.0f && t1 > 0.0f)
            t0 = -t0 * 2.0f / t1;
        if (t0 >= 0.0f && t0 < tmin)
            tmin = t0;
    }
    for (int i = 0; i < m_RectangleCount; ++i)
    {
        const Rectangle& r = m_Rectangles[i];
        const Vector2f vab(v.x - (r.weight * r.velocity.x + (1.0f - r.weight) * vel.x),
                           v.y - (r.weight * r.velocity.y + (1.0f - r.weight) * vel.y));
        float t0 = -FLT_MAX, t1 = FLT_MAX;
        if (r.halfLength < 0.000001f)
        {
            if (!SweepCircle(r.midpoint, r.radius, vab, t0, t1))
                continue;
        }
        else
        {
            bool usable = false;
            const Vector2f rel(-r.midpoint.x, -r.midpoint.y);
            const Vector2f axes[2] = {r.direction, Vector2f(-r.direction.y, r.direction.x)};
            const float halves[2] = {r.halfLength, r.radius};
            for (int k = 0; k < 2; ++k)
            {
                const float dn = Dot2(axes[k], vab);
                if (std::fabs(dn) <= 0.000001f)
                    continue;
                usable = true;
                const float offset = Dot2(axes[k], rel);
                const float ta = -(offset + halves[k]) / dn;
                const float tb = -(offset - halves[k]) / dn;
                // Across the axes used, t0 ends as the latest entry and t1 as the earliest exit;
                // t1 below t0 means the two bands are never occupied together.
                t0 = std::max(t0, std::min(ta, tb));
                t1 = std::min(t1, std::max(ta, tb));
            }
            if (!usable || t1 < t0)
                continue;
        }
        if (t0 < 0.0f && t1 > 0.0f)
            t0 = -t0 * 2.0f / t1;
        const Vector2f hit(vab.x * t0, vab.y * t0);
        const Vector2f d = r.p1 - r.p0;
        const float s = SegmentParam(Dot2(hit - r.p0, d), Dot2(d, d));
        // Hits near the middle count as sooner. At s 0.5 w is 0 and the time is halved, at either
        // end it is kept, and s 0.25 gives a factor of 0.625.
        const float w = 1.0f - 2.0f * s;
        const float t = t0 * (0.5f + 0.5f * w * w);
        if (t >= 0.0f && t < tmin)
            tmin = t;
    }
    for (int i = 0; i < m_SegmentCount; ++i)
    {
        const Segment& seg = m_Segments[i];
        const Vector2f d = seg.end - seg.start;
        const Vector2f q(-seg.start.x, -seg.start.y);
        // Intersects the ray v t with start + d s. A den near 0 means they run parallel and t
        // stays FLT_MAX. Walls stand still, so v is used unblended.
        const float den = d.x * v.y - d.y * v.x;
        float t = FLT_MAX;
        if (std::fabs(den) >= 0.000001f)
        {
            t = (d.y * q.x - q.y * d.x) / den;
            const float s = (q.x * v.y - q.y * v.x) / den;
            if (t < 0.0f || s < 0.0f || s > 1.0f)
                t = FLT_MAX;
        }
        tmin = std::min(tmin, t / seg.timeFactor);
    }
    // The 0.1 keeps the term finite on contact: the factor is 10 at tmin 0 and about 0.91 at the
    // full horizon.
    return velocityTerms + params.weightTimeOfImpact * (1.0f / (tmin / horizon + 0.1f));
}

int ObstacleAvoidanceQuery::SampleVelocityAdaptive(Vector3f& result, const Vector3f& worldVel,
                                                   const Vector3f& worldDvel, float maxSpeed, float horizon,
                                                   const ObstacleAvoidanceParams& params)
{
    const Vector3f localVel = ToLocalDirection(worldVel);
    const Vector3f localDvel = ToLocalDirection(worldDvel);
    const Vector2f vel = Flat(localVel), dvel = Flat(localDvel);
    // With nothing to avoid, the desired velocity is returned without applying maxSpeed.
    // Rectangles need no test here, since the Add methods never store one without circles.
    if (horizon < 0.00001f || (m_CircleCount == 0 && m_SegmentCount == 0))
    {
        result = worldDvel;
        return 0;
    }
    if (maxSpeed < 0.00001f)
    {
        result = Vector3f(0.0f, 0.0f, 0.0f);
        return 0;
    }
    for (int i = 0; i < m_RectangleCount; ++i)
    {
        Rectangle& r = m_Rectangles[i];
        r.midpoint = Vector2f((r.p0.x + r.p1.x) * 0.5f, (r.p0.y + r.p1.y) * 0.5f);
        const Vector2f d = r.p1 - r.p0;
        const float len = Length2(d);
        if (len < 0.000001f)
        {
            r.direction = Vector2f(0.0f, 0.0f);
            r.halfLength = 0.0f;
        }
        else
        {
            r.direction = Vector2f(d.x / len, d.y / len);
            r.halfLength = len * 0.5f;
        }
    }
    m_InvMaxSpeed = 1.0f / maxSpeed;
    for (int i = 0; i < m_CircleCount; ++i)
    {
        Circle& c = m_Circles[i];
        c.blended = Vector2f(c.weight * c.velocity.x + (1.0f - c.weight) * vel.x,
                             c.weight * c.velocity.y + (1.0f - c.weight) * vel.y);
    }

    // The clamps keep the pattern within its 22 entries, the centre and at most 3 rings of 7.
    const int n = std::clamp(int(params.adaptiveDivisions), 1, 7);
    const int m = std::clamp(int(params.adaptiveRings), 1, 3);
    Vector2f pattern[1 + 7 * 3];
    int count = 0;
    pattern[count++] = Vector2f(0.0f, 0.0f);
    const float da = 6.2831855f / float(n);
    const float a0 = std::atan2(dvel.y, dvel.x);
    for (int i = 0; i < m; ++i)
    {
        // Ring 0 is the outermost: 3 rings get radii 1, 0.67 and 0.33. Odd rings are turned by
        // half a step, so their points fall between those of the next ring.
        const float radius = float(m - i) / float(m);
        float a = a0 + ((i & 1) ? da * 0.5f : 0.0f);
        for (int k = 0; k < n; ++k, a += da)
            pattern[count++] = Vector2f(std::cos(a) * radius, std::sin(a) * radius);
    }

    const float bias = params.velocityBias;
    // The sideways part, 4% of the desired velocity, keeps candidates from mirroring each other
    // about the desired direction. Bias 0.4, dvel (3.5, 0) and maxSpeed 3.5 give the centre (1.4,
    // -0.14) and r 2.1.
    Vector2f centre(dvel.x * bias + dvel.y * 0.04f, dvel.y * bias - dvel.x * 0.04f);
    float r = (1.0f - bias) * maxSpeed;
    const float limitSqr = (maxSpeed + 0.001f) * (maxSpeed + 0.001f);
    int samples = 0;
    Vector2f best(0.0f, 0.0f);
    // Each level searches around the best of the level before with half the reach. The best starts
    // over at zero, so a level whose candidates all exceed the speed limit, or a depth of 0, ends
    // in zero velocity.
    for (int level = 0; level < int(params.adaptiveDepth); ++level)
    {
        float bestPenalty = FLT_MAX;
        best = Vector2f(0.0f, 0.0f);
        for (int k = 0; k < count; ++k)
        {
            Vector2f candidate;
            // The very first sample is the desired velocity itself, exempt from the speed limit,
            // in place of the pattern's centre.
            if (level == 0 && k == 0)
                candidate = dvel;
            else
            {
                candidate = Vector2f(centre.x + pattern[k].x * r, centre.y + pattern[k].y * r);
                if (Dot2(candidate, candidate) > limitSqr)
                    continue;
            }
            const float penalty = Penalty(candidate, vel, dvel, params, horizon, bestPenalty);
            ++samples;
            if (penalty < bestPenalty)
            {
                bestPenalty = penalty;
                best = candidate;
            }
        }
        centre = best;
        r *= 0.5f;
    }
    result = ToWorldDirection(Vector3f(best.x, 0.0f, best.y));
    return samples;
}
} // namespace orvex
