#include "Runtime/Core/Math/Quaternion.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"

namespace
{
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
