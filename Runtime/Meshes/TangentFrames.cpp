/*
 * Derives a triangle's tangent directions from its positions and texture coordinates, and turns a
 * vertex's summed directions into one tangent with a handedness sign. Inputs are widened to
 * Double3 before any subtraction. Both steps treat very short vectors as missing rather than
 * dividing by their length, and the final step then falls back to a frame made from coordinate
 * axes.
 */
#include "Runtime/Meshes/TangentFrames.h"

#include <cmath>

namespace
{
struct Double3
{
    double x, y, z;
};

Double3 operator-(Double3 a, Double3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Double3 operator*(double s, Double3 a)
{
    return {s * a.x, s * a.y, s * a.z};
}
double Dot(Double3 a, Double3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double Length(Double3 a)
{
    return std::sqrt(Dot(a, a));
}
Double3 Cross(Double3 a, Double3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Double3 ToDouble(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}
Double3 FromArray(const double v[3])
{
    return {v[0], v[1], v[2]};
}

// `v` scaled to unit length; the zero vector when not longer than `epsilon`.
Double3 NormalizeOrZero(Double3 v, double epsilon)
{
    const double length = Length(v);
    return length > epsilon ? (1.0 / length) * v : Double3{0.0, 0.0, 0.0};
}

void Store(Double3 v, double out[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The axes (0 x, 1 y, 2 z) least and next least aligned with n; ties go to
// y, then x, then z.
void PickAxes(Double3 n, int& first, int& second)
{
    // For n = (0, 0, 1), y and x tie at 0 and the result is y, x. For n = (0, 1, 0), x displaces y
    // and z then becomes second.
    const double alignment[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
    const int order[3] = {1, 0, 2};
    first = -1;
    second = -1;
    for (int axis : order)
    {
        if (first < 0 || alignment[axis] < alignment[first])
        {
            // The former best is still better than whatever was second, so it moves down.
            second = first;
            first = axis;
        }
        else if (second < 0 || alignment[axis] < alignment[second])
            second = axis;
    }
}

Double3 Axis(int axis)
{
    return {axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0};
}
} // namespace

// Overwrites the three corners with this triangle's share; adding them to the vertex sums is the
// caller's step.
void AccumulateTriangleTangents(const Vector3f positions[3], const Vector2f uvs[3], TangentAccumulator corners[3])
{
    const Double3 p[3] = {ToDouble(positions[0]), ToDouble(positions[1]), ToDouble(positions[2])};
    const Double3 e1 = p[1] - p[0];
    const Double3 e2 = p[2] - p[0];
    const double du1 = double(uvs[1].x) - uvs[0].x;
    const double dv1 = double(uvs[1].y) - uvs[0].y;
    const double du2 = double(uvs[2].x) - uvs[0].x;
    const double dv2 = double(uvs[2].y) - uvs[0].y;
    // Twice the signed texture area, negative for a mirrored mapping.
    const double det = dv2 * du1 - dv1 * du2;

    Double3 tangent = {0.0, 0.0, 0.0};
    Double3 binormal = {0.0, 0.0, 0.0};
    // Keeps the division below away from zero. A smaller area leaves both directions zero.
    if (std::fabs(det) >= 1e-8)
    {
        // Only the sign of r survives normalising. It turns the directions of a mirrored mapping
        // the right way round, while the weight stays positive.
        const double r = 1.0 / det;
        const double weight = std::fabs(det);
        tangent = weight * NormalizeOrZero(r * (dv2 * e1 - dv1 * e2), 1e-10);
        binormal = weight * NormalizeOrZero(r * (du1 * e2 - du2 * e1), 1e-10);
    }

    // Corner k's angle lies between the edges to `others[k]`.
    const int others[3][2] = {{2, 1}, {0, 2}, {1, 0}};
    for (int k = 0; k < 3; ++k)
    {
        const Double3 a = NormalizeOrZero(p[others[k][0]] - p[k], 1e-10);
        const Double3 b = NormalizeOrZero(p[others[k][1]] - p[k], 1e-10);
        double cosine = Dot(a, b);
        // Rounding can push the cosine just past 1, where acos returns NaN.
        cosine = cosine < -1.0 ? -1.0 : cosine > 1.0 ? 1.0 : cosine;
        const double angle = std::acos(cosine);
        Store(angle * tangent, corners[k].tangent);
        Store(angle * binormal, corners[k].binormal);
    }
}

Vector4f FinalizeVertexTangent(const TangentAccumulator& accumulated, const Vector3f& normal)
{
    const Double3 n = ToDouble(normal);
    const Double3 t = FromArray(accumulated.tangent);
    const Double3 b = FromArray(accumulated.binormal);

    // Removes the part along the normal, which works only for a normal of unit length.
    const Double3 projected = t - Dot(n, t) * n;
    const double tangentLength = Length(projected);
    Double3 tangent = NormalizeOrZero(projected, 1e-10);
    Double3 binormal = {0.0, 0.0, 0.0};
    double binormalLength = 0.0;
    if (tangentLength > 1e-6)
    {
        // The tangent part is measured against the tangent before it was
        // normalised.
        const Double3 rest = b - Dot(n, b) * n - (Dot(tangent, b) * tangentLength) * tangent;
        binormalLength = Length(rest);
        binormal = NormalizeOrZero(rest, 1e-10);
    }
    // Either direction missing replaces both, so that the tangent and binormal come from the same
    // construction.
    if (tangentLength <= 1e-6 || binormalLength <= 1e-6)
    {
        int first;
        int second;
        PickAxes(n, first, second);
        const Double3 axisT = Axis(first);
        const Double3 axisB = Axis(second);
        const Double3 rawTangent = axisT - Dot(axisT, n) * n;
        tangent = NormalizeOrZero(rawTangent, 0.00001);
        const Double3 rawBinormal = axisB - Dot(axisB, n) * n - Dot(rawTangent, axisB) * tangent;
        binormal = NormalizeOrZero(rawBinormal, 0.00001);
    }
    // For the fallback at n = (0, 0, 1), the tangent is y and the binormal x; n x tangent is -x,
    // so w is -1. A product of zero also gives -1.
    const float w = Dot(Cross(n, tangent), binormal) > 0.0 ? 1.0f : -1.0f;
    return Vector4f(float(tangent.x), float(tangent.y), float(tangent.z), w);
}
