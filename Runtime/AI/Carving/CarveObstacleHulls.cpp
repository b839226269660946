/*
 * Turns an oriented box or capsule, grown by the agent's size, into the planes of a convex volume
 * relative to the tile centre. Each shape builder only produces points that enclose its obstacle;
 * the shared routine projects them to a 2D hull, simplifies and inflates it into side planes, then
 * adds the planes that bound it below and above.
 */
#include "Runtime/AI/Carving/CarveObstacleHulls.h"

#include <cmath>

#include "Runtime/AI/NavGeometry.h"

namespace orvex
{
bool BuildBoxCarvePlanes(const CarveObstacleData& obstacle, const Vector3f& tileCentre,
                         dynamic_array<CarvePlane>& planes, float agentHeight, float agentRadius)
{
    const Vector3f c = obstacle.centre - tileCentre;
    const Vector3f& e = obstacle.extents;
    Vector3f corners[8];
    for (int i = 0; i < 8; ++i)
    {
        // The bits of i choose the signs: i = 5 is the corner at +x, -y, +z.
        const float sx = (i & 1) ? 1.0f : -1.0f;
        const float sy = (i & 2) ? 1.0f : -1.0f;
        const float sz = (i & 4) ? 1.0f : -1.0f;
        corners[i] = c + obstacle.axisX * (sx * e.x) + obstacle.axisY * (sy * e.y) + obstacle.axisZ * (sz * e.z);
    }
    return BuildObstacleCarvePlanes(obstacle, tileCentre, agentHeight, agentRadius, corners, 8, planes);
}

// Encloses the capsule in rings of eight points plus two tips. Extents (0.5, 1, 0.5) give r = 0.5,
// l = 0.5, R = 0.541 and inner = 0.383, so the tips lie 1.041 from the centre. If the half height
// is below r, l is 0 and the shape is a sphere.
bool BuildCapsuleCarvePlanes(const CarveObstacleData& obstacle, const Vector3f& tileCentre,
                             dynamic_array<CarvePlane>& planes, float agentHeight, float agentRadius)
{
    const Vector3f c = obstacle.centre - tileCentre;
    const float r = obstacle.extents.x > obstacle.extents.z ? obstacle.extents.x : obstacle.extents.z;
    const float straight = obstacle.extents.y - r;
    const float l = straight < 0.0f ? 0.0f : straight;
    // The octagon around the circle of radius r, and its half-way ring.
    const float R = r / 0.92387953f;
    const float inner = R * 0.70710677f;
    const float kPi = 3.14159265f;
    const Vector3f& up = obstacle.axisY;
    Vector3f points[34];
    for (int k = 0; k < 8; ++k)
    {
        const float theta = float(k) * 0.125f * kPi * 2.0f;
        const Vector3f u = obstacle.axisX * std::cos(theta) + obstacle.axisZ * std::sin(theta);
        points[k * 4 + 0] = c + u * R - up * l;
        points[k * 4 + 1] = c + u * R + up * l;
        points[k * 4 + 2] = c + u * inner - up * (l + inner);
        points[k * 4 + 3] = c + u * inner + up * (l + inner);
    }
    points[32] = c - up * (R + l);
    points[33] = c + up * (R + l);
    return BuildObstacleCarvePlanes(obstacle, tileCentre, agentHeight, agentRadius, points, 34, planes);
}

// The points must already be relative to the tile centre, whereas obstacle.bounds is not. On
// false, planes is left empty.
bool BuildObstacleCarvePlanes(const CarveObstacleData& obstacle, const Vector3f& tileCentre, float agentHeight,
                              float agentRadius, const Vector3f* points, int pointCount,
                              dynamic_array<CarvePlane>& planes)
{
    planes.clear();
    dynamic_array<Vector2f> projected(kMemTempAlloc);
    projected.reserve(size_t(pointCount));
    for (int i = 0; i < pointCount; ++i)
        projected.push_back(Vector2f(points[i].x, points[i].z));
    dynamic_array<Vector2f> hull(kMemTempAlloc);
    ComputeConvexHull2D(hull, projected.data(), pointCount);
    // Simplified before inflating, so that nearly straight corners do not each add side planes.
    SimplifyPolygon2D(hull, agentRadius * 0.1f);
    dynamic_array<Vector2f> inflated(kMemTempAlloc);
    InflateHull2D(hull, inflated, agentRadius);
    if (inflated.size() < 3)
        return false;

    dynamic_array<Vector3f> outline(kMemTempAlloc);
    outline.reserve(inflated.size());
    for (const Vector2f& p : inflated)
        outline.push_back(Vector3f(p.x, 0.0f, p.y));
    BuildEdgePlanes(planes, outline.data(), int(outline.size()));

    // The obstacle's up direction: each axis weighted by the larger of the
    // other two extents and by how far it points up.
    const Vector3f& e = obstacle.extents;
    const float wx = e.y > e.z ? e.y : e.z;
    const float wy = e.x > e.z ? e.x : e.z;
    const float wz = e.x > e.y ? e.x : e.y;
    // Multiplying an axis by its own y makes its sign irrelevant, so a flipped box still gives an
    // upward v. The weights make a long pole's own axis count least: extents (5, 0.1, 0.1) weigh x
    // by 0.1 and the others by 5.
    Vector3f v = obstacle.axisX * (wx * obstacle.axisX.y) + obstacle.axisY * (wy * obstacle.axisY.y) +
                 obstacle.axisZ * (wz * obstacle.axisZ.y);
    const float length = Magnitude(v);
    v = length > 0.00001f ? v * (1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
    // Covers the zero vector left when the weighted sum is too short to normalise.
    if (SqrMagnitude(v) <= 9.9999994e-11f)
        v = Vector3f(0.0f, 1.0f, 0.0f);
    float lo = 3.4028235e+38f;
    float hi = -3.4028235e+38f;
    for (int i = 0; i < pointCount; ++i)
    {
        const float d = Dot(v, points[i]);
        lo = d < lo ? d : lo;
        hi = d > hi ? d : hi;
    }
    // The lower limit drops by the agent height, so ground beneath a raised obstacle is cut where
    // the clearance is too small: lo = 2 and height 1.8 reach down to 0.2.
    planes.push_back(CarvePlane{-v, lo - agentHeight});
    planes.push_back(CarvePlane{v, -hi});
    const float kLeanCos = 0.98480775f; // cos 10 degrees
    // Once v leans more than 10 degrees, its slab alone could reach well above or below the
    // obstacle over the inflated outline, so level planes from the bounds limit it too.
    if (std::fabs(v.y) <= kLeanCos)
    {
        planes.push_back(CarvePlane{Vector3f(0.0f, -1.0f, 0.0f), (obstacle.bounds.m_Min.y - tileCentre.y) - agentHeight});
        planes.push_back(CarvePlane{Vector3f(0.0f, 1.0f, 0.0f), -(obstacle.bounds.m_Max.y - tileCentre.y)});
    }
    return true;
}
} // namespace orvex
