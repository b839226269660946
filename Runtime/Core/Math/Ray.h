#pragma once

// A ray as origin and direction, the direction as given (not normalised):
// distances along it are in units of its length. The managed Ray has the
// same layout.

#include "Runtime/Core/Math/Vector3.h"

struct Ray
{
    Vector3f m_Origin;
    Vector3f m_Direction;

    Ray() {}
    Ray(const Vector3f& origin, const Vector3f& direction) : m_Origin(origin), m_Direction(direction) {}

    Vector3f GetPoint(float t) const { return m_Origin + m_Direction * t; }
};
