#pragma once

// Three-component float vector and its small operations. Serialized as
// "Vector3f" with fields "x", "y", "z". Everything here is inline and pure.

#include <cmath>

struct Vector3f
{
    float x, y, z;

    Vector3f() : x(0.0f), y(0.0f), z(0.0f) {}
    Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector3f operator+(const Vector3f& o) const { return Vector3f(x + o.x, y + o.y, z + o.z); }
    Vector3f operator-(const Vector3f& o) const { return Vector3f(x - o.x, y - o.y, z - o.z); }
    Vector3f operator-() const { return Vector3f(-x, -y, -z); }
    Vector3f operator*(float s) const { return Vector3f(x * s, y * s, z * s); }
    Vector3f operator/(float s) const { return Vector3f(x / s, y / s, z / s); }
    Vector3f& operator+=(const Vector3f& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3f& operator-=(const Vector3f& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3f& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    bool operator==(const Vector3f& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3f& o) const { return !(*this == o); }
};

inline Vector3f operator*(float s, const Vector3f& v)
{
    return v * s;
}

inline float Dot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline float SqrMagnitude(const Vector3f& v)
{
    return Dot(v, v);
}

inline float Magnitude(const Vector3f& v)
{
    return std::sqrt(Dot(v, v));
}

inline Vector3f Normalize(const Vector3f& v)
{
    return v / Magnitude(v);
}

inline Vector3f Scale(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}

// Unit vector with components of magnitude at most 1e-5 taken as 0; all-zero
// input gives (0, 1, 0) and an inverse length of 0.
Vector3f NormalizeRobust(const Vector3f& v, float& invOriginalLength);
Vector3f NormalizeRobust(const Vector3f& v);

// A unit vector perpendicular to the unit vector n.
Vector3f OrthoNormalVectorFast(const Vector3f& n);

void OrthoNormalizeVectors(Vector3f& a, Vector3f& b);
void OrthoNormalizeVectors3(Vector3f& a, Vector3f& b, Vector3f& c);

Vector3f MoveTowardsVector(const Vector3f& current, const Vector3f& target, float maxDistance);
