#pragma once

// Axis-aligned box as minimum and maximum corners. A new box is empty
// (minimum +infinity, maximum -infinity) until it encloses a point.

#include <algorithm>
#include <limits>

#include "Runtime/Core/Math/Vector3.h"

struct MinMaxAABB
{
    Vector3f m_Min = Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::infinity());
    Vector3f m_Max = Vector3f(-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity());

    void Encapsulate(const Vector3f& point)
    {
        m_Min = Vector3f(std::min(m_Min.x, point.x), std::min(m_Min.y, point.y), std::min(m_Min.z, point.z));
        m_Max = Vector3f(std::max(m_Max.x, point.x), std::max(m_Max.y, point.y), std::max(m_Max.z, point.z));
    }
    bool IsValid() const { return m_Min.x <= m_Max.x && m_Min.y <= m_Max.y && m_Min.z <= m_Max.z; }
};
