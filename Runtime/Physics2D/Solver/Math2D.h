#pragma once

// The 2D solver's own small maths: vectors, rotations, transforms, 2x2 and
// 3x3 matrices, boxes and the sweep of a body over one step. All of it is
// single-precision float; the engine's Vector2f and AABB stay the engine's,
// and conversions between them belong to the 2D physics components.
//
// Threading: plain values, no shared state.

#include <cfloat>
#include <cmath>

namespace orvex
{
constexpr float b2_pi = 3.14159274f;
constexpr float b2_epsilon = FLT_EPSILON;

struct b2Vec2
{
    float x = 0.0f;
    float y = 0.0f;

    b2Vec2() = default;
    constexpr b2Vec2(float xIn, float yIn) : x(xIn), y(yIn) {}

    void SetZero() { x = y = 0.0f; }
    void Set(float xIn, float yIn) { x = xIn, y = yIn; }
    b2Vec2 operator-() const { return b2Vec2(-x, -y); }
    void operator+=(const b2Vec2& v) { x += v.x, y += v.y; }
    void operator-=(const b2Vec2& v) { x -= v.x, y -= v.y; }
    void operator*=(float a) { x *= a, y *= a; }
    float Length() const { return std::sqrt(x * x + y * y); }
    float LengthSquared() const { return x * x + y * y; }
    // Makes the vector unit length and returns its former length; a vector
    // shorter than FLT_EPSILON is left as it is and 0 returned.
    float Normalize()
    {
        float length = Length();
        if (length < b2_epsilon)
            return 0.0f;
        float inv = 1.0f / length;
        x *= inv;
        y *= inv;
        return length;
    }
    bool IsValid() const { return std::isfinite(x) && std::isfinite(y); }
};

struct b2Vec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    b2Vec3() = default;
    constexpr b2Vec3(float xIn, float yIn, float zIn) : x(xIn), y(yIn), z(zIn) {}
    b2Vec3 operator-() const { return b2Vec3(-x, -y, -z); }
    void operator+=(const b2Vec3& v) { x += v.x, y += v.y, z += v.z; }
    void operator-=(const b2Vec3& v) { x -= v.x, y -= v.y, z -= v.z; }
    void operator*=(float s) { x *= s, y *= s, z *= s; }
    void SetZero() { x = 0.0f, y = 0.0f, z = 0.0f; }
};

inline b2Vec2 operator+(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(a.x + b.x, a.y + b.y);
}
inline b2Vec2 operator-(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(a.x - b.x, a.y - b.y);
}
inline b2Vec2 operator*(float s, const b2Vec2& a)
{
    return b2Vec2(s * a.x, s * a.y);
}
inline bool operator==(const b2Vec2& a, const b2Vec2& b)
{
    return a.x == b.x && a.y == b.y;
}
inline float b2Dot(const b2Vec2& a, const b2Vec2& b)
{
    return a.x * b.x + a.y * b.y;
}
inline float b2Cross(const b2Vec2& a, const b2Vec2& b)
{
    return a.x * b.y - a.y * b.x;
}
inline b2Vec2 b2Cross(const b2Vec2& a, float s)
{
    return b2Vec2(s * a.y, -s * a.x);
}
inline b2Vec2 b2Cross(float s, const b2Vec2& a)
{
    return b2Vec2(-s * a.y, s * a.x);
}
inline float b2Distance(const b2Vec2& a, const b2Vec2& b)
{
    return (b - a).Length();
}
inline float b2DistanceSquared(const b2Vec2& a, const b2Vec2& b)
{
    return (b - a).LengthSquared();
}
inline b2Vec2 b2Min(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(std::fmin(a.x, b.x), std::fmin(a.y, b.y));
}
inline b2Vec2 b2Max(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(std::fmax(a.x, b.x), std::fmax(a.y, b.y));
}
inline b2Vec2 b2Abs(const b2Vec2& a)
{
    return b2Vec2(std::fabs(a.x), std::fabs(a.y));
}

inline b2Vec3 operator+(const b2Vec3& a, const b2Vec3& b)
{
    return b2Vec3(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline b2Vec3 operator*(float s, const b2Vec3& a)
{
    return b2Vec3(s * a.x, s * a.y, s * a.z);
}
inline b2Vec3 operator-(const b2Vec3& a, const b2Vec3& b)
{
    return b2Vec3(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline float b2Dot(const b2Vec3& a, const b2Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline b2Vec3 b2Cross(const b2Vec3& a, const b2Vec3& b)
{
    return b2Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

struct b2Mat22
{
    b2Vec2 ex{1.0f, 0.0f};
    b2Vec2 ey{0.0f, 1.0f};

    b2Mat22() = default;
    b2Mat22(const b2Vec2& c1, const b2Vec2& c2) : ex(c1), ey(c2) {}
    // Solves A·x = b; a singular matrix gives (0, 0).
    b2Vec2 Solve(const b2Vec2& b) const
    {
        float det = ex.x * ey.y - ey.x * ex.y;
        if (det != 0.0f)
            det = 1.0f / det;
        return b2Vec2(det * (ey.y * b.x - ey.x * b.y), det * (ex.x * b.y - ex.y * b.x));
    }
    // The inverse, all zero for a singular matrix.
    b2Mat22 GetInverse() const
    {
        float det = ex.x * ey.y - ey.x * ex.y;
        if (det != 0.0f)
            det = 1.0f / det;
        return b2Mat22(b2Vec2(det * ey.y, -det * ex.y), b2Vec2(-det * ey.x, det * ex.x));
    }
};

inline b2Vec2 b2Mul(const b2Mat22& m, const b2Vec2& v)
{
    return b2Vec2(m.ex.x * v.x + m.ey.x * v.y, m.ex.y * v.x + m.ey.y * v.y);
}

struct b2Mat33
{
    b2Vec3 ex;
    b2Vec3 ey;
    b2Vec3 ez;

    b2Mat33() = default;
    b2Mat33(const b2Vec3& c1, const b2Vec3& c2, const b2Vec3& c3) : ex(c1), ey(c2), ez(c3) {}

    // Each solve uses the reciprocal of the determinant, or 0 when the
    // determinant is zero, so a singular matrix gives zero solutions.
    b2Vec3 Solve33(const b2Vec3& b) const;
    b2Vec2 Solve22(const b2Vec2& b) const;
    void GetInverse22(b2Mat33* out) const;
    void GetSymInverse33(b2Mat33* out) const;
};

inline b2Vec3 b2Mul(const b2Mat33& m, const b2Vec3& v)
{
    return v.x * m.ex + v.y * m.ey + v.z * m.ez;
}
// The upper-left 2x2 block times v.
inline b2Vec2 b2Mul22(const b2Mat33& m, const b2Vec2& v)
{
    return b2Vec2(m.ex.x * v.x + m.ey.x * v.y, m.ex.y * v.x + m.ey.y * v.y);
}

struct b2Rot
{
    float s = 0.0f;
    float c = 1.0f;

    b2Rot() = default;
    explicit b2Rot(float angle) : s(sinf(angle)), c(cosf(angle)) {}
    void Set(float angle) { s = sinf(angle), c = cosf(angle); }
    void SetIdentity() { s = 0.0f, c = 1.0f; }
    float GetAngle() const { return atan2f(s, c); }
};

// R·v and Rᵀ·v.
inline b2Vec2 b2Mul(const b2Rot& q, const b2Vec2& v)
{
    return b2Vec2(q.c * v.x - q.s * v.y, q.s * v.x + q.c * v.y);
}
inline b2Vec2 b2MulT(const b2Rot& q, const b2Vec2& v)
{
    return b2Vec2(q.c * v.x + q.s * v.y, -q.s * v.x + q.c * v.y);
}

struct b2Transform
{
    b2Vec2 p;
    b2Rot q;

    b2Transform() = default;
    b2Transform(const b2Vec2& position, const b2Rot& rotation) : p(position), q(rotation) {}
    void SetIdentity() { p.SetZero(), q.SetIdentity(); }
    void Set(const b2Vec2& position, float angle) { p = position, q.Set(angle); }
};

// transform·v = R·v + p, and v taken into the transform's frame: Rᵀ·(v - p).
inline b2Vec2 b2Mul(const b2Transform& t, const b2Vec2& v)
{
    return b2Mul(t.q, v) + t.p;
}
inline b2Vec2 b2MulT(const b2Transform& t, const b2Vec2& v)
{
    return b2MulT(t.q, v - t.p);
}

// The frame of b seen from a: aᵀ·b.
inline b2Transform b2MulT(const b2Transform& a, const b2Transform& b)
{
    b2Rot q;
    q.s = a.q.c * b.q.s - a.q.s * b.q.c;
    q.c = a.q.c * b.q.c + a.q.s * b.q.s;
    return b2Transform(b2MulT(a.q, b.p - a.p), q);
}

// Boxes overlap unless separated on some axis; touching boxes overlap.
struct b2AABB
{
    b2Vec2 lowerBound;
    b2Vec2 upperBound;

    b2Vec2 GetCenter() const { return 0.5f * (lowerBound + upperBound); }
    b2Vec2 GetExtents() const { return 0.5f * (upperBound - lowerBound); }
    float GetPerimeter() const { return 2.0f * ((upperBound.x - lowerBound.x) + (upperBound.y - lowerBound.y)); }
    void Combine(const b2AABB& a, const b2AABB& b)
    {
        lowerBound = b2Min(a.lowerBound, b.lowerBound);
        upperBound = b2Max(a.upperBound, b.upperBound);
    }
    bool Contains(const b2AABB& other) const
    {
        return lowerBound.x <= other.lowerBound.x && lowerBound.y <= other.lowerBound.y &&
               other.upperBound.x <= upperBound.x && other.upperBound.y <= upperBound.y;
    }
};

inline bool b2TestOverlap(const b2AABB& a, const b2AABB& b)
{
    if (b.lowerBound.x - a.upperBound.x > 0.0f || b.lowerBound.y - a.upperBound.y > 0.0f)
        return false;
    if (a.lowerBound.x - b.upperBound.x > 0.0f || a.lowerBound.y - b.upperBound.y > 0.0f)
        return false;
    return true;
}

// A body's motion over one step: the centre of mass and angle at the start
// (c0, a0) and end (c, a), with alpha0 the fraction of the step already
// covered.
struct b2Sweep
{
    b2Vec2 localCenter;
    b2Vec2 c0;
    b2Vec2 c;
    float a0 = 0.0f;
    float a = 0.0f;
    float alpha0 = 0.0f;

    // The transform at time t in [0, 1].
    void GetTransform(b2Transform* xf, float t) const;
    // Moves the start of the sweep forward to alpha in [alpha0, 1).
    void Advance(float alpha);
    // Keeps a0 in [0, 2π), moving a by the same amount.
    void Normalize();
};
} // namespace orvex
