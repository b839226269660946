// The time of impact of two moving convex children: conservative
// advancement along the separating axis of the latest closest points, with a
// bisection and secant root finder on each axis.

#include "Runtime/Physics2D/Solver/Distance.h"

namespace orvex
{
namespace
{
// Limits the outer advances, each of which makes a new distance query and takes a new axis;
// running out ends in e_failed with the t1 reached so far.
constexpr int32_t kMaxIterations = 20;
// When these run out without a hit, t2 keeps its former value.
constexpr int32_t kMaxRootIterations = 50;
// Keeps the target above zero when the two radii add up to little, so the search still aims at a
// gap between the cores.
constexpr float kTargetFloor = 0.005f;
// A separation within this much of the target, on either side, counts as on target.
constexpr float kTolerance = 0.25f * b2_linearSlop;

// Measures how far apart the two children are along one axis, chosen by Initialize, which must run
// first. FindMinSeparation then picks the deepest vertices at one time, and Evaluate follows that
// same pair to other times.
struct SeparationFunction
{
    enum Type
    {
        e_points,
        e_faceA,
        e_faceB
    };

    // Sets the axis up at time t1 and returns the separation there.
    float Initialize(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Sweep& sweepA,
                     const b2DistanceProxy* proxyB, const b2Sweep& sweepB, float t1)
    {
        m_proxyA = proxyA;
        m_proxyB = proxyB;
        m_sweepA = sweepA;
        m_sweepB = sweepB;
        b2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t1);
        m_sweepB.GetTransform(&xfB, t1);

        // One cached vertex on each side means the closest features are two points, so the axis is
        // the world direction from A to B and its length is the separation.
        if (cache->count == 1)
        {
            m_type = e_points;
            b2Vec2 pointA = b2Mul(xfA, proxyA->GetVertex(cache->indexA[0]));
            b2Vec2 pointB = b2Mul(xfB, proxyB->GetVertex(cache->indexB[0]));
            m_axis = pointB - pointA;
            return m_axis.Normalize();
        }
        // The same vertex of A twice means a corner of A faces an edge of B: indexA {2, 2} with
        // indexB {0, 1} takes the normal of B's edge 0-1.
        if (cache->indexA[0] == cache->indexA[1])
        {
            m_type = e_faceB;
            return SetUpFace(proxyB, cache->indexB, xfB, b2Mul(xfA, proxyA->GetVertex(cache->indexA[0])));
        }
        // Two different vertices of A give an edge of A. One vertex of B is then enough, even if B
        // brought an edge too.
        m_type = e_faceA;
        return SetUpFace(proxyA, cache->indexA, xfA, b2Mul(xfB, proxyB->GetVertex(cache->indexB[0])));
    }

    // The separation at t of the deepest points along the axis, with their
    // indices (-1 for the side whose face is the axis).
    float FindMinSeparation(int32_t* indexA, int32_t* indexB, float t) const
    {
        b2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t);
        m_sweepB.GetTransform(&xfB, t);
        switch (m_type)
        {
        // The axis points from A to B, so A's deepest vertex lies furthest along it and B's
        // furthest against it. It is first turned into each proxy's own frame, where the vertices
        // are kept.
        case e_points:
            *indexA = m_proxyA->GetSupport(b2MulT(xfA.q, m_axis));
            *indexB = m_proxyB->GetSupport(b2MulT(xfB.q, -m_axis));
            break;
        // The normal goes from A's frame to the world and then into B's, negated because B's
        // deepest vertex is the one furthest back towards the face.
        case e_faceA:
            *indexA = -1;
            *indexB = m_proxyB->GetSupport(b2MulT(xfB.q, -b2Mul(xfA.q, m_axis)));
            break;
        default:
            *indexB = -1;
            *indexA = m_proxyA->GetSupport(b2MulT(xfA.q, -b2Mul(xfB.q, m_axis)));
            break;
        }
        return Separation(*indexA, *indexB, xfA, xfB);
    }

    // Keeps the vertex pair fixed while t varies, so the root finder works on one continuous
    // function instead of jumping between vertices. The index on the face's side is not read and
    // may be -1.
    float Evaluate(int32_t indexA, int32_t indexB, float t) const
    {
        b2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t);
        m_sweepB.GetTransform(&xfB, t);
        return Separation(indexA, indexB, xfA, xfB);
    }

private:
    // Stores the edge's normal and midpoint in the face proxy's frame, so both turn and move with
    // that body when the separation is taken at another time.
    float SetUpFace(const b2DistanceProxy* faceProxy, const uint8_t* faceIndices, const b2Transform& faceXf,
                    const b2Vec2& otherPoint)
    {
        b2Vec2 local1 = faceProxy->GetVertex(faceIndices[0]);
        b2Vec2 local2 = faceProxy->GetVertex(faceIndices[1]);
        // The cross product with 1 turns the edge by a right angle: edge (2, 0) gives (0, -2),
        // which normalizes to (0, -1).
        m_axis = b2Cross(local2 - local1, 1.0f);
        m_axis.Normalize();
        m_localPoint = 0.5f * (local1 + local2);
        float s = b2Dot(otherPoint - b2Mul(faceXf, m_localPoint), b2Mul(faceXf.q, m_axis));
        // The normal may point away from the other shape. Flipping it makes the axis run from the
        // face to that shape: s = -0.3 reverses the axis and returns 0.3.
        if (s < 0.0f)
        {
            m_axis = -m_axis;
            s = -s;
        }
        return s;
    }

    // The signed distance between the cores, with the radii left out; it goes negative once the
    // points have passed each other along the axis.
    float Separation(int32_t indexA, int32_t indexB, const b2Transform& xfA, const b2Transform& xfB) const
    {
        switch (m_type)
        {
        case e_points:
        {
            b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
            b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
            return b2Dot(pointB - pointA, m_axis);
        }
        case e_faceA:
        {
            b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
            return b2Dot(pointB - b2Mul(xfA, m_localPoint), b2Mul(xfA.q, m_axis));
        }
        default:
        {
            b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
            return b2Dot(pointA - b2Mul(xfB, m_localPoint), b2Mul(xfB.q, m_axis));
        }
        }
    }

    const b2DistanceProxy* m_proxyA = nullptr;
    const b2DistanceProxy* m_proxyB = nullptr;
    b2Sweep m_sweepA, m_sweepB;
    // Written for the two face types only, as the midpoint of the edge.
    b2Vec2 m_localPoint;
    // A world direction for e_points, otherwise a normal in the frame of the body that owns the
    // face.
    b2Vec2 m_axis;
    Type m_type = e_points;
};
} // namespace

// Moves t1 forward until the cores are a target distance apart. Each outer pass takes an axis from
// the closest points at t1, then pulls t2 back from tMax until the deepest pair on that axis is on
// target, and t1 jumps there. The gap along one axis is never larger than the true distance, so an
// axis that still separates the shapes proves they have not met.
void b2TimeOfImpact(b2TOIOutput* output, const b2TOIInput* input)
{
    output->state = b2TOIOutput::e_unknown;
    output->t = input->tMax;

    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;
    b2Sweep sweepA = input->sweepA;
    b2Sweep sweepB = input->sweepB;
    // Works on the local copies, so the caller's sweeps keep their angles as they are.
    sweepA.Normalize();
    sweepB.Normalize();
    float tMax = input->tMax;

    float totalRadius = proxyA->m_radius + proxyB->m_radius;
    // Stops the cores three slops closer than the sum of the radii, so the rounded shapes overlap
    // slightly at the time found and a contact update there can see them touch.
    float target = totalRadius - 3.0f * b2_linearSlop;
    target = target > kTargetFloor ? target : kTargetFloor;
    float tolerance = kTolerance;

    float t1 = 0.0f;
    int32_t iter = 0;
    // Shared by all passes: b2Distance leaves in it the simplex from which the axis is built, and
    // can start from it the next time.
    b2SimplexCache cache;
    b2DistanceInput distanceInput;
    distanceInput.proxyA = input->proxyA;
    distanceInput.proxyB = input->proxyB;
    // The distance is taken between the cores because the radii are already part of the target.
    distanceInput.useRadii = false;

    for (;;)
    {
        b2Transform xfA, xfB;
        sweepA.GetTransform(&xfA, t1);
        sweepB.GetTransform(&xfB, t1);
        distanceInput.transformA = xfA;
        distanceInput.transformB = xfB;
        b2DistanceOutput distanceOutput;
        b2Distance(&distanceOutput, &cache, &distanceInput);

        // Overlapping cores give no direction to separate along, so the answer is time 0 whatever
        // t1 had reached.
        if (distanceOutput.distance <= 0.0f)
        {
            output->state = b2TOIOutput::e_overlapped;
            output->t = 0.0f;
            break;
        }
        if (distanceOutput.distance < target + tolerance)
        {
            output->state = b2TOIOutput::e_touching;
            output->t = t1;
            break;
        }

        SeparationFunction fcn;
        fcn.Initialize(&cache, proxyA, sweepA, proxyB, sweepB, t1);

        bool done = false;
        // Each new axis is tried against the whole remaining interval.
        float t2 = tMax;
        for (int32_t pushBackIter = 0;;)
        {
            int32_t indexA, indexB;
            float s2 = fcn.FindMinSeparation(&indexA, &indexB, t2);
            // Even the deepest pair is clear of the target here, so this axis keeps the shapes
            // apart.
            if (s2 > target + tolerance)
            {
                output->state = b2TOIOutput::e_separated;
                output->t = tMax;
                done = true;
                break;
            }
            // The deepest pair is on target at t2, so t1 can advance there. The outer loop then
            // measures the true distance at that time.
            if (s2 > target - tolerance)
            {
                t1 = t2;
                break;
            }
            float s1 = fcn.Evaluate(indexA, indexB, t1);
            // The pair is already too deep at t1, so there is no crossing of the target between t1
            // and t2 to search for.
            if (s1 < target - tolerance)
            {
                output->state = b2TOIOutput::e_failed;
                output->t = t1;
                done = true;
                break;
            }
            if (s1 <= target + tolerance)
            {
                output->state = b2TOIOutput::e_touching;
                output->t = t1;
                done = true;
                break;
            }

            // From here s1 lies above the target and s2 below it, and each root step replaces the
            // end on its own side, so the crossing stays between a1 and a2.
            float a1 = t1, a2 = t2;
            for (int32_t rootIter = 1; rootIter <= kMaxRootIterations; ++rootIter)
            {
                // Odd rounds bisect, which always shrinks the interval; even rounds use the
                // secant, which closes in quickly. With target 0.1, s1 = 0.5 at 0 and s2 = -0.5 at
                // 1, the first t is 0.5. If s is 0 there, it becomes the new end and the secant
                // gives 0.4.
                float t = (rootIter & 1) != 0 ? 0.5f * (a1 + a2) : a1 + (target - s1) * (a2 - a1) / (s2 - s1);
                float s = fcn.Evaluate(indexA, indexB, t);
                if (std::fabs(s - target) < tolerance)
                {
                    t2 = t;
                    break;
                }
                if (s > target)
                {
                    a1 = t;
                    s1 = s;
                }
                else
                {
                    a2 = t;
                    s2 = s;
                }
            }

            // At the earlier t2 another vertex may be the deepest, so the pair is looked up again,
            // at most b2_maxPolygonVertices times for one axis.
            ++pushBackIter;
            if (pushBackIter == b2_maxPolygonVertices)
                break;
        }

        ++iter;
        if (done)
            break;
        if (iter == kMaxIterations)
        {
            output->state = b2TOIOutput::e_failed;
            output->t = t1;
            break;
        }
    }
}
} // namespace orvex
