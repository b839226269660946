/*
 * Point, ray and growth operations on axis-aligned boxes, worked out axis by axis on a centre and
 * half size or on a pair of corners. The ray query of AABB is the slab test with its exit
 * parameter left out. MinMaxAABB starts inverted and grows by per-axis minimum and maximum, so it
 * needs no flag for its first point.
 */
#include "Runtime/Core/Math/AABB.h"

#include <algorithm>
#include <limits>

bool AABB::Contains(const Vector3f& point) const
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (m_Center[axis] - m_Extent[axis] > point[axis] || point[axis] > m_Center[axis] + m_Extent[axis])
            return false;
    }
    return true;
}

bool AABB::IntersectRay(const Ray& ray, float& distance) const
{
    return IntersectRayAABB(ray, *this, &distance, nullptr);
}

float CalculateSqrDistance(const Vector3f& point, const AABB& box)
{
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        // How far the point lies beyond the face on this axis, negative between the faces. With
        // centre 0 and extent 1 the point (3, 0, 2) gives 2, -1 and 1, so the sum is 4 + 1 = 5.
        const float excess = std::fabs(point[axis] - box.m_Center[axis]) - box.m_Extent[axis];
        if (excess > 0.0f)
            sum += excess * excess;
    }
    return sum;
}

void CalculateClosestPoint(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance)
{
    Vector3f closest;
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float offset = point[axis] - box.m_Center[axis];
        float clamped = offset;
        if (clamped < -box.m_Extent[axis])
            clamped = -box.m_Extent[axis];
        else if (clamped > box.m_Extent[axis])
            clamped = box.m_Extent[axis];
        const float away = offset - clamped;
        sum += away * away;
        closest[axis] = box.m_Center[axis] + clamped;
    }
    outSqrDistance = sum;
    // A point inside is handed back itself, since centre plus offset could round to a slightly
    // different value.
    outPoint = sum == 0.0f ? point : closest;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float* outEnter, float* outExit)
{
    const Vector3f center = box.m_Center - ray.m_Origin;
    float enter = -std::numeric_limits<float>::infinity();
    float exit = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis)
    {
        const float inverse = 1.0f / ray.m_Direction[axis];
        float nearT = (center[axis] - box.m_Extent[axis]) * inverse;
        float farT = (center[axis] + box.m_Extent[axis]) * inverse;
        // A negative direction meets the upper face first; the swap keeps nearT as the entry.
        if (farT < nearT)
        {
            const float swap = nearT;
            nearT = farT;
            farT = swap;
        }
        if (nearT > enter)
            enter = nearT;
        if (farT < exit)
            exit = farT;
        // The slabs have no common stretch, or it ends behind the origin. Both outputs stay
        // unwritten on this path.
        if (enter > exit || exit < 0.0f)
            return false;
    }
    if (outEnter != nullptr)
        *outEnter = enter;
    if (outExit != nullptr)
        *outExit = exit;
    return true;
}

void AABB::GetCornerPoints(Vector3f outCorners[8]) const
{
    for (int i = 0; i < 8; ++i)
    {
        outCorners[i] = Vector3f(m_Center.x + ((i & 1) ? m_Extent.x : -m_Extent.x),
                                 m_Center.y + ((i & 2) ? m_Extent.y : -m_Extent.y),
                                 m_Center.z + ((i & 4) ? m_Extent.z : -m_Extent.z));
    }
}

void MinMaxAABB::Init()
{
    const float inf = std::numeric_limits<float>::infinity();
    // Inverted bounds lose the comparison with a finite point, so the first one becomes both
    // corners.
    m_Min = Vector3f(inf, inf, inf);
    m_Max = Vector3f(-inf, -inf, -inf);
}

void MinMaxAABB::Encapsulate(const Vector3f& point)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        m_Min[axis] = std::min(m_Min[axis], point[axis]);
        m_Max[axis] = std::max(m_Max[axis], point[axis]);
    }
}

void MinMaxAABB::EncapsulateBox(const MinMaxAABB& other)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        m_Min[axis] = std::min(m_Min[axis], other.m_Min[axis]);
        m_Max[axis] = std::max(m_Max[axis], other.m_Max[axis]);
    }
}
