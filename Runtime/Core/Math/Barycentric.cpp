#include "Runtime/Core/Math/Barycentric.h"

#include <cmath>

namespace
{
// Twice the signed area of (a, b, c) in the plane of axes i and j.
float Area2D(const Vector3f& a, const Vector3f& b, const Vector3f& c, int i, int j)
{
    const float* pa = &a.x;
    const float* pb = &b.x;
    const float* pc = &c.x;
    return (pb[i] - pa[i]) * (pc[j] - pa[j]) - (pc[i] - pa[i]) * (pb[j] - pa[j]);
}
} // namespace

Vector3f CalculateBarycentric(const Vector3f triangle[3], const Vector3f& point)
{
    const Vector3f& a = triangle[0];
    const Vector3f& b = triangle[1];
    const Vector3f& c = triangle[2];
    const Vector3f normal = Cross(b - a, c - a);
    const float nx = std::fabs(normal.x), ny = std::fabs(normal.y), nz = std::fabs(normal.z);
    // Drop the dominant axis; keep the other two in cyclic order so the
    // signs follow the normal.
    int i = 1, j = 2;
    if (nx >= ny && nx >= nz)
    {
        i = 1;
        j = 2;
    }
    else if (ny >= nz)
    {
        i = 2;
        j = 0;
    }
    else
    {
        i = 0;
        j = 1;
    }
    const float whole = Area2D(a, b, c, i, j);
    const float u = Area2D(point, b, c, i, j) / whole;
    const float v = Area2D(a, point, c, i, j) / whole;
    return Vector3f(u, v, 1.0f - u - v);
}
