#pragma once

// Rotation quaternion (w is the scalar part, stored last) and the rotation
// conversions and interpolations built on it. Serialized as "Quaternionf"
// with fields "x", "y", "z", "w".

#include <cmath>

#include "Runtime/Core/Math/Vector3.h"

class Matrix3x3f;
class Matrix4x4f;

struct Quaternionf
{
    float x, y, z, w;

    Quaternionf() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    static Quaternionf Identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Quaternionf operator+(const Quaternionf& o) const { return Quaternionf(x + o.x, y + o.y, z + o.z, w + o.w); }
    Quaternionf operator-(const Quaternionf& o) const { return Quaternionf(x - o.x, y - o.y, z - o.z, w - o.w); }
    Quaternionf operator-() const { return Quaternionf(-x, -y, -z, -w); }
    Quaternionf operator*(float s) const { return Quaternionf(x * s, y * s, z * s, w * s); }
    bool operator==(const Quaternionf& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

// Euler rotation orders; the first letter is applied first.
enum RotationOrder
{
    kOrderXYZ = 0,
    kOrderXZY = 1,
    kOrderYZX = 2,
    kOrderYXZ = 3,
    kOrderZXY = 4,
    kOrderZYX = 5,
    kRotationOrderCount = 6,
    kOrderScripting = kOrderZXY,
};

inline float Dot(const Quaternionf& a, const Quaternionf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

inline float Magnitude(const Quaternionf& q)
{
    return std::sqrt(Dot(q, q));
}

inline Quaternionf Normalize(const Quaternionf& q)
{
    float inv = 1.0f / Magnitude(q);
    return q * inv;
}

inline Quaternionf Conjugate(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, q.w);
}

// True when |a - b|^2 or |a + b|^2 is at most tolerance^2 (q and -q are one
// rotation); the components are compared as 4-vectors.
inline bool CompareApproximatelyQuaternion(const Quaternionf& a, const Quaternionf& b, float tolerance)
{
    const Quaternionf diff = a - b;
    const Quaternionf sum = a + b;
    const float limit = tolerance * tolerance;
    return Dot(diff, diff) <= limit || Dot(sum, sum) <= limit;
}

// Hamilton product; applied to vectors, a * b rotates by b first.
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                       a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v);

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& m);
void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& m);

// Always normalised.
Quaternionf QuaternionFromMatrix3x3(const Matrix3x3f& m);
Quaternionf Matrix4x4ToQuaternion(const Matrix4x4f& m);

// An order outside 0..5 leaves out untouched.
void EulerToQuaternion(const Vector3f& radians, int order, Quaternionf& out);
Quaternionf EulerToQuaternion(const Vector3f& radians, int order = kOrderScripting);
Vector3f QuaternionToEuler(const Quaternionf& q, int order = kOrderScripting);
// The scripting-facing form: normalises q first (a tiny q is the identity), order 4.
Vector3f QuaternionToEulerScripting(const Quaternionf& q);

// On failure the output is left unchanged and false returned.
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out);
// LookRotationToQuaternion; where that fails (forward parallel to up) the
// rotation taking the z axis to forward. False, out unchanged, when forward
// is shorter than 1e-5.
bool LookRotationWithFallback(const Vector3f& forward, const Vector3f& up, Quaternionf& out);
Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to);
Quaternionf FromToQuaternionSafe(const Vector3f& from, const Vector3f& to);

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);
Quaternionf SlerpClamped(const Quaternionf& a, const Quaternionf& b, float t);
float QuaternionAngle(const Quaternionf& a, const Quaternionf& b);

// Vector forms (declared here because they rotate through matrices).
Vector3f SlerpVector(const Vector3f& a, const Vector3f& b, float t);
Vector3f SlerpVectorClamped(const Vector3f& a, const Vector3f& b, float t);
Vector3f RotateTowardsVector(const Vector3f& current, const Vector3f& target, float maxRadians, float maxDistance);

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out);
Matrix3x3f FromToRotation(const Vector3f& from, const Vector3f& to);
