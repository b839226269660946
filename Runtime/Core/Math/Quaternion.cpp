/*
 * Converts rotations between quaternions, matrices and Euler angles, and interpolates rotations
 * and vectors. The look and from-to rotations first build a matrix, which QuaternionFromMatrix3x3
 * turns into a quaternion; vectors are rotated through a matrix as well. Matrices act on column
 * vectors, so the rightmost factor of a product applies first. Quaternions are expected at unit
 * length. Parallel, opposite or near-zero vectors leave an axis undefined, so they branch off
 * before the division.
 */
#include "Runtime/Core/Math/Quaternion.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"

namespace
{
// Needs a unit q, since 1 - 2(yy + zz) equals ww + xx - yy - zz only at length 1. An unscaled (0,
// 0, 1, 1) would give the first column (-1, 2, 0), which is no rotation.
template<class M>
void WriteRotation(const Quaternionf& q, M& m)
{
    float x = q.x, y = q.y, z = q.z, w = q.w;
    m.Get(0, 0) = 1.0f - 2.0f * (y * y + z * z);
    m.Get(1, 0) = 2.0f * (x * y + w * z);
    m.Get(2, 0) = 2.0f * (x * z - w * y);
    m.Get(0, 1) = 2.0f * (x * y - w * z);
    m.Get(1, 1) = 1.0f - 2.0f * (x * x + z * z);
    m.Get(2, 1) = 2.0f * (y * z + w * x);
    m.Get(0, 2) = 2.0f * (x * z + w * y);
    m.Get(1, 2) = 2.0f * (y * z - w * x);
    m.Get(2, 2) = 1.0f - 2.0f * (x * x + y * y);
}
} // namespace

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& m)
{
    WriteRotation(q, m);
}

void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& m)
{
    WriteRotation(q, m);
    m.m_Data[3] = m.m_Data[7] = m.m_Data[11] = 0.0f;
    m.m_Data[12] = m.m_Data[13] = m.m_Data[14] = 0.0f;
    m.m_Data[15] = 1.0f;
}

Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    return m.MultiplyVector3(v);
}

// m has to be a pure rotation. Its trace is then 4ww - 1, so a positive trace means |w| is above
// 0.5 and the divisor s = 2w stays well away from 0. The identity has trace 3, s = 2 and w = 1.
Quaternionf QuaternionFromMatrix3x3(const Matrix3x3f& m)
{
    Quaternionf q;
    float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        static const int kNext[3] = {1, 2, 0};
        int i = 0;
        // Here |w| is at most 0.5, so the largest of x, y and z is at least 0.5 in size, and the
        // largest diagonal entry marks it. A half turn about z has the diagonal (-1, -1, 1): i =
        // 2, s = 2, z = 1, the rest 0.
        if (m.Get(1, 1) > m.Get(0, 0))
            i = 1;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        int j = kNext[i];
        int k = kNext[j];
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    return Normalize(q);
}

Quaternionf Matrix4x4ToQuaternion(const Matrix4x4f& m)
{
    return QuaternionFromMatrix3x3(Matrix3x3f(m));
}

// Each axis gets a half-angle quaternion. The products are written last letter first because the
// right factor acts first: kOrderZXY is qy * qx * qz.
void EulerToQuaternion(const Vector3f& radians, int order, Quaternionf& out)
{
    Quaternionf qx(std::sin(radians.x * 0.5f), 0.0f, 0.0f, std::cos(radians.x * 0.5f));
    Quaternionf qy(0.0f, std::sin(radians.y * 0.5f), 0.0f, std::cos(radians.y * 0.5f));
    Quaternionf qz(0.0f, 0.0f, std::sin(radians.z * 0.5f), std::cos(radians.z * 0.5f));
    switch (order)
    {
    case kOrderXYZ:
        out = qz * qy * qx;
        break;
    case kOrderXZY:
        out = qy * qz * qx;
        break;
    case kOrderYZX:
        out = qx * qz * qy;
        break;
    case kOrderYXZ:
        out = qz * qx * qy;
        break;
    case kOrderZXY:
        out = qy * qx * qz;
        break;
    case kOrderZYX:
        out = qx * qy * qz;
        break;
    default:
        break;
    }
}

Quaternionf EulerToQuaternion(const Vector3f& radians, int order)
{
    Quaternionf q;
    EulerToQuaternion(radians, order, q);
    return q;
}

namespace
{
// Within about 0.1 degree of +-90 degrees on the middle axis.
const float kGimbalThreshold = 0.4999989867210388f;

// Rounding can push 2t just past 1, where asin would give NaN; hence the clamp.
float MiddleAngle(float sign, float t)
{
    return sign * std::asin(std::clamp(2.0f * t, -1.0f, 1.0f));
}
} // namespace

// In each order t is half the sine of the middle angle, up to sign. The outer angles come from
// atan2 pairs whose common factor, the middle angle's cosine, cancels. Near +-90 degrees that
// cosine vanishes and only a combination of the outer angles is defined: the first-applied angle
// stays 0 and the last-applied one carries the whole turn. An unknown order gives zeros.
Vector3f QuaternionToEuler(const Quaternionf& q, int order)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    Vector3f r(0.0f, 0.0f, 0.0f);
    float t;
    switch (order)
    {
    case kOrderXYZ:
        t = x * z - w * y;
        r.y = MiddleAngle(-1.0f, t);
        if (std::fabs(t) < kGimbalThreshold)
        {
            r.x = std::atan2(2.0f * (y * z + w * x), ww - xx - yy + zz);
            r.z = std::atan2(2.0f * (w * z + x * y), ww + xx - yy - zz);
        }
        else
        {
            float a = w * y + x * z, b = y * z + w * x, c = w * x - y * z, d = x * z - w * y;
            r.z = std::atan2(a * b + c * d, c * b - a * d);
        }
        break;
    case kOrderXZY:
        t = w * z + x * y;
        r.z = MiddleAngle(1.0f, t);
        if (std::fabs(t) < kGimbalThreshold)
        {
            r.x = std::atan2(2.0f * (w * x - y * z), ww - xx + yy - zz);
            r.y = std::atan2(2.0f * (w * y - x * z), ww + xx - yy - zz);
        }
        else
        {
            float a = x * y - w * z, b = w * x - y * z, c = y * z + w * x, d = w * z + x * y;
            r.y = std::atan2(a * b + c * d, c * b - a * d);
        }
        break;
    case kOrderYZX:
        t = x * y - w * z;
        r.z = MiddleAngle(-1.0f, t);
        if (std::fabs(t) < kGimbalThreshold)
        {
            r.y = std::atan2(2.0f * (w * y + x * z), ww + xx - yy - zz);
            r.x = std::atan2(2.0f * (y * z + w * x), ww - xx + yy - zz);
        }
        else
        {
            float a = w * z + x * y, b = w * y + x * z, c = w * y - x * z, d = x * y - w * z;
            r.x = std::atan2(a * b + c * d, c * b - a * d);
        }
        break;
    case kOrderYXZ:
        t = y * z + w * x;
        r.x = MiddleAngle(1.0f, t);
        if (std::fabs(t) < kGimbalThreshold)
        {
            r.y = std::atan2(2.0f * (w * y - x * z), ww - xx - yy + zz);
            r.z = std::atan2(2.0f * (w * z - x * y), ww - xx + yy - zz);
        }
        else
        {
            float a = y * z - w * x, b = w * y - x * z, c = w * y + x * z, d = y * z + w * x;
            r.z = std::atan2(a * b + c * d, c * b - a * d);
        }
        break;
    case kOrderZXY:
        // A quarter turn about x, q = (0.7071, 0, 0, 0.7071), gives t = -0.5 and r.x = asin(1), 90
        // degrees. |t| is above the threshold, so r.z stays 0.
        t = y * z - w * x;
        r.x = MiddleAngle(-1.0f, t);
        if (std::fabs(t) < kGimbalThreshold)
        {
            r.z = std::atan2(2.0f * (w * z + x * y), ww - xx + yy - zz);
            r.y = std::atan2(2.0f * (w * y + x * z), ww - xx - yy + zz);
        }
        else
        {
            float a = x * y - w * z, b = w * x - y * z, c = y * z + w * x, d = w * z + x * y;
            r.y = std::atan2(a * b + c * d, c * b - a * d);
        }
        break;
    case kOrderZYX:
        t = w * y + x * z;
        r.y = MiddleAngle(1.0f, t);
        if (std::fabs(t) < kGimbalThreshold)
        {
            r.z = std::atan2(2.0f * (w * z - x * y), ww + xx - yy - zz);
            r.x = std::atan2(2.0f * (w * x - y * z), ww - xx - yy + zz);
        }
        else
        {
            float a = x * z - w * y, b = w * z - x * y, c = w * z + x * y, d = w * y + x * z;
            r.x = std::atan2(a * b + c * d, c * b - a * d);
        }
        break;
    default:
        break;
    }
    return r;
}

Vector3f QuaternionToEulerScripting(const Quaternionf& q)
{
    float len = Magnitude(q);
    // The asin needs unit length: doubling q makes t four times as large, so 30 degrees about x
    // would give |2t| = 2, clamped to 90 degrees.
    Quaternionf n = len < 1e-5f ? Quaternionf::Identity() : q * (1.0f / len);
    return QuaternionToEuler(n, kOrderScripting);
}

// The columns are where the x, y and z axes end up, with z along forward. up only sets the roll:
// it need not be perpendicular to forward or of unit length, but one parallel to forward or near
// zero fails.
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out)
{
    float len = Magnitude(forward);
    if (len < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    Vector3f z = forward / len;
    Vector3f x = Cross(up, z);
    float xLen = Magnitude(x);
    if (xLen < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    x = x / xLen;
    Vector3f y = Cross(z, x);
    // Unlike the two failures above, this one leaves out as it was.
    if (std::fabs(SqrMagnitude(y) - 1.0f) > 1e-6f)
        return false;
    for (int r = 0; r < 3; ++r)
    {
        out.Get(r, 0) = x[r];
        out.Get(r, 1) = y[r];
        out.Get(r, 2) = z[r];
    }
    return true;
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    // A local matrix, so the identity written on failure doesn't reach the caller.
    Matrix3x3f m;
    if (!LookRotationToMatrix(forward, up, m))
        return false;
    out = QuaternionFromMatrix3x3(m);
    return true;
}

bool LookRotationWithFallback(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    if (LookRotationToQuaternion(forward, up, out))
        return true;
    const float length = Magnitude(forward);
    if (!(length > 1e-5f))
        return false;
    // The shortest turn from z to forward; up no longer sets the roll. Forward (0, 3, 0) with up
    // (0, 1, 0) gives a quarter turn about x.
    out = QuaternionFromMatrix3x3(FromToRotation(Vector3f(0.0f, 0.0f, 1.0f), forward / length));
    return true;
}

Matrix3x3f FromToRotation(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    float e = Dot(from, to);
    if (e > 0.999999f)
        return m; // identity
    // Opposite vectors leave the axis open. left is perpendicular to from, with a second choice
    // when from lies along x, and the sum below is a half turn about up. From (0, 0, 1) gives up
    // (1, 0, 0) and the diagonal (1, -1, -1).
    if (e < -0.999999f)
    {
        Vector3f left(0.0f, from.z, -from.y);
        if (Dot(left, left) < 1e-6f)
            left = Vector3f(-from.z, 0.0f, from.x);
        left = Normalize(left);
        Vector3f up = Cross(left, from);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m.Get(i, j) = -from[i] * from[j] + up[i] * up[j] - left[i] * left[j];
        return m;
    }
    // For unit inputs e is the cosine and v has the sine as its length, so h = (1 - cos) / sin
    // squared and no trigonometry is needed. From x to y, e = 0, v = (0, 0, 1) and h = 1: a
    // quarter turn about z.
    Vector3f v = Cross(from, to);
    float h = (1.0f - e) / Dot(v, v);
    m.Get(0, 0) = e + h * v.x * v.x;
    m.Get(1, 1) = e + h * v.y * v.y;
    m.Get(2, 2) = e + h * v.z * v.z;
    m.Get(0, 1) = h * v.x * v.y - v.z;
    m.Get(1, 0) = h * v.x * v.y + v.z;
    m.Get(0, 2) = h * v.x * v.z + v.y;
    m.Get(2, 0) = h * v.x * v.z - v.y;
    m.Get(1, 2) = h * v.y * v.z - v.x;
    m.Get(2, 1) = h * v.y * v.z + v.x;
    return m;
}

Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to)
{
    return QuaternionFromMatrix3x3(FromToRotation(from, to));
}

Quaternionf FromToQuaternionSafe(const Vector3f& from, const Vector3f& to)
{
    float lf = Magnitude(from);
    float lt = Magnitude(to);
    if (lf < 1e-5f || lt < 1e-5f)
        return Quaternionf::Identity();
    return FromToQuaternion(from / lf, to / lt);
}

// t outside 0..1 extrapolates. From the identity to 90 degrees about z, d = 0.7071; t = 0.5 makes
// both weights 0.5412, so z = 0.3827 and w = 0.9239, which is 45 degrees.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float d = Dot(a, b);
    Quaternionf tb = b;
    if (d < 0.0f)
    {
        // b and -b are one rotation; the flip takes the shorter way round.
        tb = -b;
        d = -d;
    }
    if (d < 0.95f)
    {
        float angle = std::acos(d);
        float invSin = 1.0f / std::sin(angle);
        float wa = std::sin((1.0f - t) * angle) * invSin;
        float wb = std::sin(t * angle) * invSin;
        return a * wa + tb * wb;
    }
    // Close to d = 1 the sine used as divisor goes to 0, so a normalised straight blend stands in.
    return Normalize(a + (tb - a) * t);
}

Quaternionf SlerpClamped(const Quaternionf& a, const Quaternionf& b, float t)
{
    return Slerp(a, b, std::clamp(t, 0.0f, 1.0f));
}

float QuaternionAngle(const Quaternionf& a, const Quaternionf& b)
{
    // The dot is the cosine of half the angle. fabs treats q and -q alike, giving 0..pi, and the
    // cap keeps acos from NaN when rounding passes 1.
    return 2.0f * std::acos(std::fmin(std::fabs(Dot(a, b)), 1.0f));
}

namespace
{
Vector3f RotateAbout(const Vector3f& v, const Vector3f& axis, float radians)
{
    Matrix3x3f m;
    m.SetAxisAngle(axis, radians);
    return m.MultiplyVector3(v);
}
} // namespace

// Turns the direction along the arc and blends the length linearly: (2, 0, 0) and (0, 4, 0) at t =
// 0.5 give length 3 at 45 degrees.
Vector3f SlerpVector(const Vector3f& a, const Vector3f& b, float t)
{
    float la = Magnitude(a);
    float lb = Magnitude(b);
    if (la < 1e-5f || lb < 1e-5f)
        return a + (b - a) * t;
    float length = lb * t + la * (1.0f - t);
    float d = Dot(a, b) / (la * lb);
    if (d > 0.99999f)
        return a + (b - a) * t;
    Vector3f dir = a / la;
    // The cross product of opposite vectors vanishes, so the half turn needs an axis from
    // elsewhere.
    if (d < -0.99999f)
    {
        const float kPi = 3.14159265358979f;
        return RotateAbout(dir, OrthoNormalVectorFast(dir), t * kPi) * length;
    }
    Vector3f axis = Normalize(Cross(a, b));
    return RotateAbout(dir, axis, std::acos(d) * t) * length;
}

Vector3f SlerpVectorClamped(const Vector3f& a, const Vector3f& b, float t)
{
    return SlerpVector(a, b, std::clamp(t, 0.0f, 1.0f));
}

// Turn and length are limited separately: from (2, 0, 0) towards (0, 5, 0) with limits 0.5 and 1,
// the result is turned 0.5 radians and has length 3.
Vector3f RotateTowardsVector(const Vector3f& current, const Vector3f& target, float maxRadians, float maxDistance)
{
    float lc = Magnitude(current);
    float lt = Magnitude(target);
    if (lc > 1e-5f && lt > 1e-5f)
    {
        Vector3f dc = current / lc;
        Vector3f dt = target / lt;
        float cosine = Dot(dc, dt);
        if (cosine <= 0.99999f)
        {
            Vector3f axis;
            float angle;
            if (cosine < -0.99999f)
            {
                axis = OrthoNormalVectorFast(dc);
                angle = maxRadians;
            }
            else
            {
                axis = Normalize(Cross(dc, dt));
                angle = std::fmin(std::acos(cosine), maxRadians);
            }
            float length = lt > lc ? lc + std::fmin(lt - lc, maxDistance) : lc - std::fmin(lc - lt, maxDistance);
            return RotateAbout(dc, axis, angle) * length;
        }
    }
    // Reached when a vector is too short to have a direction or the two already align; maxRadians
    // plays no part.
    return MoveTowardsVector(current, target, maxDistance);
}
