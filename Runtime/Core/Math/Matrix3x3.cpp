/*
 * Builds and changes 3x3 rotation and scale matrices in place; the setters return *this so that
 * calls can be chained. Inversion has no 3x3 code of its own: the matrix is widened to 4x4,
 * inverted there and narrowed again.
 */
#include "Runtime/Core/Math/Matrix3x3.h"

#include <cmath>
#include <utility>

#include "Runtime/Core/Math/Matrix4x4.h"

Matrix3x3f::Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                       float m22)
{
    Get(0, 0) = m00;
    Get(0, 1) = m01;
    Get(0, 2) = m02;
    Get(1, 0) = m10;
    Get(1, 1) = m11;
    Get(1, 2) = m12;
    Get(2, 0) = m20;
    Get(2, 1) = m21;
    Get(2, 2) = m22;
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    // The diagonal sits at elements 0, 4 and 8, the multiples of 4.
    for (int i = 0; i < 9; ++i)
        m_Data[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    for (float& v : m_Data)
        v = 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::FromMatrix4x4f(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    return *this;
}

Matrix3x3f& Matrix3x3f::Scale(const Vector3f& v)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= v[c];
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& b)
{
    Matrix3x3f a = *this;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Get(r, c) = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
    return *this;
}

// Rodrigues' rotation formula; the axis must have unit length or the result also scales and skews.
// For axis (0, 0, 1) and 90 degrees, c is 0 and s is 1, so column 0 becomes (0, 1, 0): x turns
// into y.
Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float radians)
{
    float s = std::sin(radians);
    float c = std::cos(radians);
    float t = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    Get(0, 0) = t * x * x + c;
    Get(1, 0) = t * x * y + s * z;
    Get(2, 0) = t * x * z - s * y;
    Get(0, 1) = t * x * y - s * z;
    Get(1, 1) = t * y * y + c;
    Get(2, 1) = t * y * z + s * x;
    Get(0, 2) = t * x * z + s * y;
    Get(1, 2) = t * y * z - s * x;
    Get(2, 2) = t * z * z + c;
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
    return *this;
}

bool Matrix3x3f::InvertTranspose()
{
    // Widening adds a unit fourth row and column, so the upper 3x3 of the 4x4 inverse is the
    // inverse of this matrix. A failed inversion leaves wide at zero, and the copy back passes
    // that on.
    Matrix4x4f wide(*this);
    bool ok = InvertMatrix4x4Full(wide, wide);
    FromMatrix4x4f(wide);
    Transpose();
    return ok;
}
