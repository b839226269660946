#pragma once

// Axis-aligned box as centre and half size per axis. Serialized as "AABB"
// with fields "m_Center", "m_Extent".
//
// The point and ray queries take points on the surface as inside. They make
// no special case of NaN or infinite input: the comparisons decide as IEEE
// arithmetic has them (a zero ray direction gives infinite slabs).

#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Vector3.h"

struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    AABB() {}
    AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    // The 8 corners: index bit 0 selects +x, bit 1 +y, bit 2 +z.
    void GetCornerPoints(Vector3f outCorners[8]) const;

    // False as soon as the point lies beyond a face on one axis.
    bool Contains(const Vector3f& point) const;
    // IntersectRayAABB with the entry parameter as the distance: negative
    // when the ray starts inside.
    bool IntersectRay(const Ray& ray, float& distance) const;
};

// The squared distance from the point to the box; 0 inside.
float CalculateSqrDistance(const Vector3f& point, const AABB& box);
// The point of the box closest to `point` and their squared distance; a
// point inside comes back as it is, with distance 0.
void CalculateClosestPoint(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance);
// The slab test: the ray's entry and exit parameters; false when the ray
// misses or the box lies behind its origin. Either output may be null.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float* outEnter, float* outExit);

// The same box as its corners. The empty box (min +inf, max -inf) grows to
// hold each point encapsulated.
struct MinMaxAABB
{
    Vector3f m_Min;
    Vector3f m_Max;

    MinMaxAABB() { Init(); }
    MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    void Init();
    void Encapsulate(const Vector3f& point);
    // Grows the box to hold the other one: the per-axis minimum of the
    // minima and maximum of the maxima.
    void EncapsulateBox(const MinMaxAABB& other);
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
    AABB ToAABB() const { return AABB(GetCenter(), GetExtent()); }
    // False while the box is still empty (no point encapsulated).
    bool IsValid() const { return m_Min.x <= m_Max.x && m_Min.y <= m_Max.y && m_Min.z <= m_Max.z; }
};
