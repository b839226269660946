#pragma once

// 3x3 float matrix, column-major: element index = column * 3 + row. Not
// serialized.

#include "Runtime/Core/Math/Vector3.h"

class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9];

    Matrix3x3f() { SetIdentity(); }
    Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22);
    explicit Matrix3x3f(const Matrix4x4f& m) { FromMatrix4x4f(m); }

    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    float Get(int row, int column) const { return m_Data[column * 3 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& FromMatrix4x4f(const Matrix4x4f& m);
    // this = this * diag(v)
    Matrix3x3f& Scale(const Vector3f& v);
    // this = this * b
    Matrix3x3f& operator*=(const Matrix3x3f& b);
    Matrix3x3f& SetAxisAngle(const Vector3f& unitAxis, float radians);
    // Inverse transpose through the general 4x4 inverse; on failure the matrix
    // becomes zero and false is returned.
    bool InvertTranspose();
    Matrix3x3f& Transpose();

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
};
