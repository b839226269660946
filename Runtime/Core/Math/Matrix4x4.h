#pragma once

// 4x4 float matrix, column-major: element index = column * 4 + row, the
// translation in elements 12, 13, 14. Points are transformed as M * p and a
// product A * B applies B first. Serialized as "Matrix4x4f" with the sixteen
// fields "e00" ... "e33" ("e" + row + column), written row by row; see
// GetMatrixFieldName. Operations report failure through results only.

#include "Runtime/Core/Math/Vector3.h"

class Matrix3x3f;
struct Quaternionf;
struct Vector4f;

class Matrix4x4f
{
public:
    float m_Data[16];

    Matrix4x4f() { SetIdentity(); }
    explicit Matrix4x4f(const float data[16]);
    explicit Matrix4x4f(const Matrix3x3f& m) { FromMatrix3x3f(m); }

    float& Get(int row, int column) { return m_Data[column * 4 + row]; }
    float Get(int row, int column) const { return m_Data[column * 4 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }

    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    Matrix4x4f& FromMatrix3x3f(const Matrix3x3f& m);
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetPositionAndBasis(const Vector3f& p, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetScale(const Vector3f& s);
    Matrix4x4f& SetTranslate(const Vector3f& p);
    // this = this * S
    Matrix4x4f& Scale(const Vector3f& s);
    // this = this * T
    Matrix4x4f& Translate(const Vector3f& p);
    Matrix4x4f& SetTR(const Vector3f& p, const Quaternionf& q);
    Matrix4x4f& SetTRS(const Vector3f& p, const Quaternionf& q, const Vector3f& s);
    Matrix4x4f& SetTRInverse(const Vector3f& p, const Quaternionf& q);
    Matrix4x4f& Transpose();
    Matrix4x4f& operator*=(const Matrix4x4f& b);

    float GetDeterminant() const;
    bool IsIdentity(float eps = 1e-5f) const;

    Matrix4x4f& SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    Matrix4x4f& SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4f& AdjustDepthRange(float oldNear, float newNear, float newFar);

    Vector3f MultiplyPoint3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12],
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13],
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14]);
    }
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
};

// Serialized field name of memory element index ("e" + row digit + column
// digit), and the memory element of the k-th field in serialization order.
const char* GetMatrixFieldName(int elementIndex);
int GetMatrixElementOfField(int fieldOrder);

// out = a * b; out may alias either input.
void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out);
void MultiplyMatrices4x4Scalar(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out);
// Product of two affine matrices; row 3 of out is (0, 0, 0, 1).
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);

bool MatricesApproximatelyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float eps = 1e-5f);

// General inverse with partial pivoting; input and output may be the same
// matrix. On failure out is all zeros and false is returned.
bool InvertMatrix4x4Full(const float* in, float* out);
inline bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out)
{
    return InvertMatrix4x4Full(in.m_Data, out.m_Data);
}
// Inverse of an affine matrix (row 3 = 0, 0, 0, 1); false and all zeros when
// det^2 < 1e-25.
bool InvertMatrix3x4(const float* in, float* out);
inline bool InvertMatrix3x4(const Matrix4x4f& in, Matrix4x4f& out)
{
    return InvertMatrix3x4(in.m_Data, out.m_Data);
}

enum MatrixScaleClass
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
};
int ClassifyMatrixScale(const Matrix4x4f& m, float eps);

// The six clip planes of a projection (times view) matrix, in the order
// left, right, bottom, top, near, far, each normalised as (normal, distance):
// a point p is inside when dot(normal, p) + distance >= 0 for all six.
void ExtractProjectionPlaneVectors(const Matrix4x4f& m, Vector4f outPlanes[6]);

void TransformDirections(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
void TransformDirectionsStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count);
void TransformPointsStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count);
