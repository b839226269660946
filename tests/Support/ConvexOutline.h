#pragma once

// Whether a convex outline (corners in either winding) covers a point in the
// horizontal plane (x, z), its edges included: the point is on no side of
// two edges that face apart. For checks that read polygons straight from
// tile bytes.

#include <vector>

#include "Runtime/Core/Math/Vector3.h"

inline bool ConvexOutlineCovers2D(const std::vector<Vector3f>& outline, float x, float z)
{
    bool left = false, right = false;
    const size_t n = outline.size();
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f& a = outline[i];
        const Vector3f& b = outline[(i + 1) % n];
        const float cross = (b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x);
        left = left || cross > 0.0f;
        right = right || cross < 0.0f;
    }
    return !(left && right);
}
