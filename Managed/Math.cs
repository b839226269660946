// Vector, rotation, matrix, box and scalar math as scripts call it (the
// layouts are in ValueTypes.cs). What the engine computes is an internal
// call, values by address; the arithmetic scripts do all the time (the
// operators, the constant vectors and rotations, Mathf's basics) is plain C#
// here, and nothing here computes what an internal call answers.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public partial struct Vector3
    {
        public static Vector3 zero { get { return new Vector3(0f, 0f, 0f); } }
        public static Vector3 one { get { return new Vector3(1f, 1f, 1f); } }
        public static Vector3 up { get { return new Vector3(0f, 1f, 0f); } }
        public static Vector3 right { get { return new Vector3(1f, 0f, 0f); } }
        public static Vector3 forward { get { return new Vector3(0f, 0f, 1f); } }

        public static Vector3 operator +(Vector3 a, Vector3 b) { return new Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
        public static Vector3 operator -(Vector3 a, Vector3 b) { return new Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
        public static Vector3 operator -(Vector3 a) { return new Vector3(-a.x, -a.y, -a.z); }
        public static Vector3 operator *(Vector3 a, float d) { return new Vector3(a.x * d, a.y * d, a.z * d); }
        public static Vector3 operator *(float d, Vector3 a) { return new Vector3(a.x * d, a.y * d, a.z * d); }
        public static Vector3 operator /(Vector3 a, float d) { return new Vector3(a.x / d, a.y / d, a.z / d); }

        public static Vector3 Slerp(Vector3 a, Vector3 b, float t)
        {
            Vector3 value;
            INTERNAL_CALL_Slerp(ref a, ref b, t, out value);
            return value;
        }

        public static Vector3 SlerpUnclamped(Vector3 a, Vector3 b, float t)
        {
            Vector3 value;
            INTERNAL_CALL_SlerpUnclamped(ref a, ref b, t, out value);
            return value;
        }

        public static void OrthoNormalize(ref Vector3 normal, ref Vector3 tangent)
        {
            INTERNAL_CALL_Internal_OrthoNormalize2(ref normal, ref tangent);
        }

        public static void OrthoNormalize(ref Vector3 normal, ref Vector3 tangent, ref Vector3 binormal)
        {
            INTERNAL_CALL_Internal_OrthoNormalize3(ref normal, ref tangent, ref binormal);
        }

        public static Vector3 RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta,
                                            float maxMagnitudeDelta)
        {
            Vector3 value;
            INTERNAL_CALL_RotateTowards(ref current, ref target, maxRadiansDelta, maxMagnitudeDelta, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Slerp(ref Vector3 a, ref Vector3 b, float t, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SlerpUnclamped(ref Vector3 a, ref Vector3 b, float t, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_OrthoNormalize2(ref Vector3 a, ref Vector3 b);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_OrthoNormalize3(ref Vector3 a, ref Vector3 b, ref Vector3 c);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_RotateTowards(ref Vector3 current, ref Vector3 target, float maxRadiansDelta,
                                                       float maxMagnitudeDelta, out Vector3 value);
    }

    public partial struct Quaternion
    {
        public static Quaternion identity { get { return new Quaternion(0f, 0f, 0f, 1f); } }

        // Applied to vectors, lhs * rhs rotates by rhs first.
        public static Quaternion operator *(Quaternion lhs, Quaternion rhs)
        {
            return new Quaternion(lhs.w * rhs.x + lhs.x * rhs.w + lhs.y * rhs.z - lhs.z * rhs.y,
                                  lhs.w * rhs.y + lhs.y * rhs.w + lhs.z * rhs.x - lhs.x * rhs.z,
                                  lhs.w * rhs.z + lhs.z * rhs.w + lhs.x * rhs.y - lhs.y * rhs.x,
                                  lhs.w * rhs.w - lhs.x * rhs.x - lhs.y * rhs.y - lhs.z * rhs.z);
        }

        // The point rotated by a unit quaternion.
        public static Vector3 operator *(Quaternion rotation, Vector3 point)
        {
            float x = rotation.x * 2f, y = rotation.y * 2f, z = rotation.z * 2f;
            float xx = rotation.x * x, yy = rotation.y * y, zz = rotation.z * z;
            float xy = rotation.x * y, xz = rotation.x * z, yz = rotation.y * z;
            float wx = rotation.w * x, wy = rotation.w * y, wz = rotation.w * z;
            return new Vector3((1f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z,
                               (xy + wz) * point.x + (1f - (xx + zz)) * point.y + (yz - wx) * point.z,
                               (xz - wy) * point.x + (yz + wx) * point.y + (1f - (xx + yy)) * point.z);
        }

        // Degrees; about z first, then x, then y.
        public static Quaternion Euler(float x, float y, float z) { return Euler(new Vector3(x, y, z)); }

        public static Quaternion Euler(Vector3 euler)
        {
            Vector3 radians = euler * Mathf.Deg2Rad;
            Quaternion value;
            INTERNAL_CALL_Internal_FromEulerRad(ref radians, out value);
            return value;
        }

        // Degrees, each in [-180, 180].
        public Vector3 eulerAngles
        {
            get
            {
                Vector3 radians;
                INTERNAL_CALL_Internal_ToEulerRad(ref this, out radians);
                return radians * Mathf.Rad2Deg;
            }
        }

        // The angle in degrees.
        public void ToAngleAxis(out float angle, out Vector3 axis)
        {
            INTERNAL_CALL_Internal_ToAxisAngleRad(ref this, out axis, out angle);
            angle *= Mathf.Rad2Deg;
        }

        public static Quaternion AngleAxis(float angle, Vector3 axis)
        {
            Quaternion value;
            INTERNAL_CALL_AngleAxis(angle, ref axis, out value);
            return value;
        }

        // The angle in radians.
        public static Quaternion AxisAngle(Vector3 axis, float angle)
        {
            Quaternion value;
            INTERNAL_CALL_AxisAngle(ref axis, angle, out value);
            return value;
        }

        public static Quaternion FromToRotation(Vector3 fromDirection, Vector3 toDirection)
        {
            Quaternion value;
            INTERNAL_CALL_FromToRotation(ref fromDirection, ref toDirection, out value);
            return value;
        }

        public static Quaternion LookRotation(Vector3 forward) { return LookRotation(forward, Vector3.up); }

        public static Quaternion LookRotation(Vector3 forward, Vector3 upwards)
        {
            Quaternion value;
            INTERNAL_CALL_LookRotation(ref forward, ref upwards, out value);
            return value;
        }

        public static Quaternion Slerp(Quaternion a, Quaternion b, float t)
        {
            Quaternion value;
            INTERNAL_CALL_Slerp(ref a, ref b, t, out value);
            return value;
        }

        public static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t)
        {
            Quaternion value;
            INTERNAL_CALL_SlerpUnclamped(ref a, ref b, t, out value);
            return value;
        }

        public static Quaternion Lerp(Quaternion a, Quaternion b, float t)
        {
            Quaternion value;
            INTERNAL_CALL_Lerp(ref a, ref b, t, out value);
            return value;
        }

        public static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t)
        {
            Quaternion value;
            INTERNAL_CALL_LerpUnclamped(ref a, ref b, t, out value);
            return value;
        }

        // The conjugate: the inverse of a unit quaternion only.
        public static Quaternion Inverse(Quaternion rotation)
        {
            Quaternion value;
            INTERNAL_CALL_Inverse(ref rotation, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_FromToRotation(ref Vector3 from, ref Vector3 to, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Slerp(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SlerpUnclamped(ref Quaternion a, ref Quaternion b, float t,
                                                        out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Lerp(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_LerpUnclamped(ref Quaternion a, ref Quaternion b, float t,
                                                       out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Inverse(ref Quaternion rotation, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_FromEulerRad(ref Vector3 euler, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_ToEulerRad(ref Quaternion rotation, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_ToAxisAngleRad(ref Quaternion q, out Vector3 axis, out float angle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AngleAxis(float angle, ref Vector3 axis, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AxisAngle(ref Vector3 axis, float angle, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_LookRotation(ref Vector3 forward, ref Vector3 upwards, out Quaternion value);
    }

    public partial struct Matrix4x4
    {
        public extern bool isIdentity { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Singular matrices give all zeros.
        public static Matrix4x4 Inverse(Matrix4x4 m)
        {
            Matrix4x4 result;
            INTERNAL_CALL_Inverse(ref m, out result);
            return result;
        }

        public static bool Invert(Matrix4x4 inMatrix, out Matrix4x4 dest)
        {
            return INTERNAL_CALL_Invert(ref inMatrix, out dest);
        }

        public static Matrix4x4 Transpose(Matrix4x4 m)
        {
            Matrix4x4 result;
            INTERNAL_CALL_Transpose(ref m, out result);
            return result;
        }

        public static float Determinant(Matrix4x4 m) { return INTERNAL_CALL_Determinant(ref m); }

        public static Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s)
        {
            Matrix4x4 result;
            INTERNAL_CALL_TRS(ref pos, ref q, ref s, out result);
            return result;
        }

        public static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
        {
            Matrix4x4 result;
            INTERNAL_CALL_Ortho(left, right, bottom, top, zNear, zFar, out result);
            return result;
        }

        // The field of view in degrees; the clip convention with depth -1..1.
        public static Matrix4x4 Perspective(float fov, float aspect, float zNear, float zFar)
        {
            Matrix4x4 result;
            INTERNAL_CALL_Perspective(fov, aspect, zNear, zFar, out result);
            return result;
        }

        public static Matrix4x4 LookAt(Vector3 from, Vector3 to, Vector3 up)
        {
            Matrix4x4 result;
            INTERNAL_CALL_LookAt(ref from, ref to, ref up, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Inverse(ref Matrix4x4 m, out Matrix4x4 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Invert(ref Matrix4x4 m, out Matrix4x4 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Transpose(ref Matrix4x4 m, out Matrix4x4 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float INTERNAL_CALL_Determinant(ref Matrix4x4 m);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TRS(ref Vector3 pos, ref Quaternion q, ref Vector3 s, out Matrix4x4 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Ortho(float left, float right, float bottom, float top, float zNear,
                                               float zFar, out Matrix4x4 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Perspective(float fov, float aspect, float zNear, float zFar,
                                                     out Matrix4x4 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_LookAt(ref Vector3 from, ref Vector3 to, ref Vector3 up, out Matrix4x4 result);
    }

    public partial struct Bounds
    {
        // Points on the surface are inside.
        public bool Contains(Vector3 point) { return INTERNAL_CALL_Internal_Contains(ref this, ref point); }
        public float SqrDistance(Vector3 point) { return INTERNAL_CALL_Internal_SqrDistance(ref this, ref point); }
        public Vector3 ClosestPoint(Vector3 point)
        {
            Vector3 result;
            INTERNAL_CALL_Internal_GetClosestPoint(ref this, ref point, out result);
            return result;
        }

        public bool IntersectRay(Ray ray)
        {
            float distance;
            return INTERNAL_CALL_Internal_IntersectRay(ref ray, ref this, out distance);
        }

        // The distance to the entry, negative from inside the box.
        public bool IntersectRay(Ray ray, out float distance)
        {
            return INTERNAL_CALL_Internal_IntersectRay(ref ray, ref this, out distance);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_Contains(ref Bounds m, ref Vector3 point);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float INTERNAL_CALL_Internal_SqrDistance(ref Bounds m, ref Vector3 point);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_IntersectRay(ref Ray ray, ref Bounds bounds, out float distance);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_GetClosestPoint(ref Bounds bounds, ref Vector3 point,
                                                                  out Vector3 result);
    }

    public static partial class Mathf
    {
        public const float PI = 3.14159274f;
        public const float Deg2Rad = PI * 2f / 360f;
        public const float Rad2Deg = 1f / Deg2Rad;

        public static float Sin(float f) { return (float)Math.Sin(f); }
        public static float Cos(float f) { return (float)Math.Cos(f); }
        public static float Clamp(float value, float min, float max)
        {
            return value < min ? min : (value > max ? max : value);
        }
        public static int Clamp(int value, int min, int max)
        {
            return value < min ? min : (value > max ? max : value);
        }
        // t clamped to [0, 1].
        public static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp(t, 0f, 1f); }
        // Equal within a millionth of the larger magnitude (or a few of the
        // smallest floats near 0).
        public static bool Approximately(float a, float b)
        {
            return Math.Abs(b - a) < Math.Max(1e-6f * Math.Max(Math.Abs(a), Math.Abs(b)), float.Epsilon * 8f);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int NextPowerOfTwo(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ClosestPowerOfTwo(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsPowerOfTwo(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GammaToLinearSpace(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float LinearToGammaSpace(float value);
        // (noise + 0.69) / 1.483: about 0..1, not clamped.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float PerlinNoise(float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float HalfToFloat(ushort value);

        public static Color CorrelatedColorTemperatureToRGB(float kelvin)
        {
            Color value;
            INTERNAL_CALL_CorrelatedColorTemperatureToRGB(kelvin, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CorrelatedColorTemperatureToRGB(float kelvin, out Color value);
    }
}
