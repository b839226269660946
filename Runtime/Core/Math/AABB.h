#pragma once

// Axis-aligned box as centre and half size per axis. Serialized as "AABB"
// with fields "m_Center", "m_Extent".

#include "Runtime/Core/Math/Vector3.h"

struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    AABB() {}
    AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
};
