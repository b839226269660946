/*
 * Normalises vectors, builds perpendicular sets and steps towards a target, with a fallback where
 * a length is too small to divide by. The orthonormalising functions work in place and in argument
 * order, so the first vector keeps its direction and later ones give way.
 */
#include "Runtime/Core/Math/Vector3.h"

#include <algorithm>

Vector3f NormalizeRobust(const Vector3f& v, float& invOriginalLength)
{
    float c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = std::fabs(v[i]) <= 1e-5f ? 0.0f : v[i];

    int largest = 0;
    if (std::fabs(c[1]) > std::fabs(c[largest]))
        largest = 1;
    if (std::fabs(c[2]) > std::fabs(c[largest]))
        largest = 2;
    float big = std::fabs(c[largest]);
    if (big == 0.0f)
    {
        invOriginalLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    // Dividing by the largest component keeps the squares within 1, so they cannot overflow. For
    // (3, 0, 4), a is 0.75 and k is 0.8, giving (0.6, 0, 0.8) and an inverse length of 0.8 / 4 =
    // 0.2.
    int i1 = (largest + 1) % 3;
    int i2 = (largest + 2) % 3;
    float a = c[i1] / big;
    float b = c[i2] / big;
    float k = 1.0f / std::sqrt(1.0f + a * a + b * b);
    Vector3f result;
    result[largest] = c[largest] < 0.0f ? -k : k;
    result[i1] = k * a;
    result[i2] = k * b;
    invOriginalLength = k / big;
    return result;
}

Vector3f NormalizeRobust(const Vector3f& v)
{
    float unused;
    return NormalizeRobust(v, unused);
}

Vector3f OrthoNormalVectorFast(const Vector3f& n)
{
    // For a unit n, either branch takes the root of at least about one half, so it stays clear of
    // zero.
    if (std::fabs(n.z) > 0.70710677f)
    {
        float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

namespace
{
// Normalises a, or makes it (1, 0, 0) when it is not longer than 1e-5.
void NormalizeFirst(Vector3f& a)
{
    float len = Magnitude(a);
    if (len > 1e-5f)
        a = a / len;
    else
        a = Vector3f(1.0f, 0.0f, 0.0f);
}
} // namespace

void OrthoNormalizeVectors(Vector3f& a, Vector3f& b)
{
    NormalizeFirst(a);
    b -= a * Dot(a, b);
    float len = Magnitude(b);
    if (len >= 1e-5f)
        b = b / len;
    else
        b = OrthoNormalVectorFast(a);
}

void OrthoNormalizeVectors3(Vector3f& a, Vector3f& b, Vector3f& c)
{
    NormalizeFirst(a);
    b -= a * Dot(a, b);
    float lenB = Magnitude(b);
    if (lenB > 1e-5f)
        b = b / lenB;
    else
        b = OrthoNormalVectorFast(a);

    float ac = Dot(a, c);
    float bc = Dot(b, c);
    // Both projections can go at once because a and b are already perpendicular unit vectors.
    c -= a * ac + b * bc;
    float lenC = Magnitude(c);
    if (lenC > 1e-5f)
        c = c / lenC;
    else
        c = Cross(a, b);
}

Vector3f MoveTowardsVector(const Vector3f& current, const Vector3f& target, float maxDistance)
{
    Vector3f delta = target - current;
    float sqrDistance = SqrMagnitude(delta);
    if (sqrDistance > maxDistance * maxDistance)
    {
        float distance = std::sqrt(sqrDistance);
        // Reached with a tiny maxDistance; a step this short is not taken.
        if (distance > 1e-5f)
            return current + delta / distance * maxDistance;
        return current;
    }
    return target;
}
