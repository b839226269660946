/*
 * Solves small linear systems by determinants and interpolates a body's sweep. A zero determinant
 * yields a zero factor, so singular systems return zeros instead of infinities.
 */
#include "Runtime/Physics2D/Solver/Math2D.h"

namespace orvex
{
namespace
{
float InverseOrZero(float det)
{
    return det != 0.0f ? 1.0f / det : 0.0f;
}
} // namespace

b2Vec3 b2Mat33::Solve33(const b2Vec3& b) const
{
    float f = InverseOrZero(b2Dot(ex, b2Cross(ey, ez)));
    return b2Vec3(f * b2Dot(b, b2Cross(ey, ez)), f * b2Dot(ex, b2Cross(b, ez)), f * b2Dot(ex, b2Cross(ey, b)));
}

b2Vec2 b2Mat33::Solve22(const b2Vec2& b) const
{
    float a11 = ex.x, a12 = ey.x, a21 = ex.y, a22 = ey.y;
    float f = InverseOrZero(a11 * a22 - a12 * a21);
    return b2Vec2(f * (a22 * b.x - a12 * b.y), f * (a11 * b.y - a21 * b.x));
}

void b2Mat33::GetInverse22(b2Mat33* out) const
{
    float a = ex.x, b = ey.x, c = ex.y, d = ey.y;
    float f = InverseOrZero(a * d - b * c);
    out->ex = b2Vec3(f * d, -f * c, 0.0f);
    out->ey = b2Vec3(-f * b, f * a, 0.0f);
    out->ez = b2Vec3(0.0f, 0.0f, 0.0f);
}

void b2Mat33::GetSymInverse33(b2Mat33* out) const
{
    float f = InverseOrZero(b2Dot(ex, b2Cross(ey, ez)));
    // Apart from the determinant, only the upper triangle is read, so the matrix must be
    // symmetric.
    float a11 = ex.x, a12 = ey.x, a13 = ez.x;
    float a22 = ey.y, a23 = ez.y;
    float a33 = ez.z;
    out->ex = b2Vec3(f * (a22 * a33 - a23 * a23), f * (a13 * a23 - a12 * a33), f * (a12 * a23 - a13 * a22));
    out->ey = b2Vec3(out->ex.y, f * (a11 * a33 - a13 * a13), f * (a13 * a12 - a11 * a23));
    out->ez = b2Vec3(out->ex.z, out->ey.z, f * (a11 * a22 - a12 * a12));
}

void b2Sweep::GetTransform(b2Transform* xf, float t) const
{
    xf->p = (1.0f - t) * c0 + t * c;
    float angle = (1.0f - t) * a0 + t * a;
    xf->q.Set(angle);
    // The sweep tracks the centre of mass while p is the body's origin, so the offset, turned by
    // the q just set, comes off last.
    xf->p -= b2Mul(xf->q, localCenter);
}

void b2Sweep::Advance(float alpha)
{
    // The share of the remaining motion to cover: from alpha0 = 0.2 to alpha = 0.6 it is 0.4 / 0.8
    // = 0.5. An alpha0 of 1 would divide by zero.
    float beta = (alpha - alpha0) / (1.0f - alpha0);
    c0 += beta * (c - c0);
    a0 += beta * (a - a0);
    alpha0 = alpha;
}

void b2Sweep::Normalize()
{
    constexpr float twoPi = 2.0f * b2_pi;
    float d = twoPi * floorf(a0 / twoPi);
    // Both angles shift alike, which keeps the turn a - a0; a0 = -1 becomes about 5.28.
    a0 -= d;
    a -= d;
}
} // namespace orvex
