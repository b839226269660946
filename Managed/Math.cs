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
        // Two rotations are equal when their dot product is above
        // 1 - kEpsilon.
        public const float kEpsilon = 1e-6f;

        public static Quaternion identity { get { return new Quaternion(0f, 0f, 0f, 1f); } }

        public unsafe float this[int index]
        {
            get
            {
                fixed (float* first = &x)
                    return ValueComponents.Get(first, 4, index, "Quaternion");
            }
            set
            {
                fixed (float* first = &x)
                    ValueComponents.Set(first, 4, index, value, "Quaternion");
            }
        }

        public void Set(float newX, float newY, float newZ, float newW) { x = newX; y = newY; z = newZ; w = newW; }

        public static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

        // The angle in degrees between the two rotations (0 to 180).
        public static float Angle(Quaternion a, Quaternion b)
        {
            float dot = Dot(a, b);
            return dot > 1f - kEpsilon ? 0f : (float)Math.Acos(Math.Min(Math.Abs(dot), 1f)) * 2f * Mathf.Rad2Deg;
        }

        // Towards `to` by at most maxDegreesDelta, never past it.
        public static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta)
        {
            float angle = Angle(from, to);
            if (angle == 0f)
                return to;
            return SlerpUnclamped(from, to, Math.Min(1f, maxDegreesDelta / angle));
        }

        // A (nearly) zero quaternion normalizes to the identity.
        public static Quaternion Normalize(Quaternion q)
        {
            float length = (float)Math.Sqrt(Dot(q, q));
            if (length < Mathf.Epsilon)
                return identity;
            return new Quaternion(q.x / length, q.y / length, q.z / length, q.w / length);
        }
        public void Normalize() { this = Normalize(this); }
        public Quaternion normalized { get { return Normalize(this); } }

        public void SetLookRotation(Vector3 view) { this = LookRotation(view); }
        public void SetLookRotation(Vector3 view, Vector3 up) { this = LookRotation(view, up); }
        public void SetFromToRotation(Vector3 fromDirection, Vector3 toDirection)
        {
            this = FromToRotation(fromDirection, toDirection);
        }

        public static bool operator ==(Quaternion lhs, Quaternion rhs) { return Dot(lhs, rhs) > 1f - kEpsilon; }
        public static bool operator !=(Quaternion lhs, Quaternion rhs) { return !(lhs == rhs); }

        public override bool Equals(object other)
        {
            if (!(other is Quaternion))
                return false;
            Quaternion q = (Quaternion)other;
            return x.Equals(q.x) && y.Equals(q.y) && z.Equals(q.z) && w.Equals(q.w);
        }
        public override int GetHashCode()
        {
            return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2) ^ (w.GetHashCode() >> 1);
        }
        public override string ToString() { return ToString(null); }
        public string ToString(string format) { return ValueText.Of(format, x, y, z, w); }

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

        // Degrees, each in [0, 360).
        public Vector3 eulerAngles
        {
            get
            {
                Vector3 radians;
                INTERNAL_CALL_Internal_ToEulerRad(ref this, out radians);
                return WrapAngles(radians * Mathf.Rad2Deg);
            }
            set { this = Euler(value); }
        }

        // Each angle in degrees moved by whole turns into [0, 360), as
        // scripts read rotations (the engine's own answers lie in
        // [-180, 180]).
        internal static Vector3 WrapAngles(Vector3 degrees)
        {
            return new Vector3(WrapAngle(degrees.x), WrapAngle(degrees.y), WrapAngle(degrees.z));
        }

        static float WrapAngle(float degrees)
        {
            float wrapped = degrees % 360f;
            if (wrapped < 0f)
                wrapped += 360f;
            // A negative angle too small for a float beside 360 lands on 360
            // itself, which is 0; adding 0 turns -0 into 0.
            return wrapped >= 360f ? 0f : wrapped + 0f;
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

        public Matrix4x4(Vector4 column0, Vector4 column1, Vector4 column2, Vector4 column3)
        {
            m00 = column0.x; m10 = column0.y; m20 = column0.z; m30 = column0.w;
            m01 = column1.x; m11 = column1.y; m21 = column1.z; m31 = column1.w;
            m02 = column2.x; m12 = column2.y; m22 = column2.z; m32 = column2.w;
            m03 = column3.x; m13 = column3.y; m23 = column3.z; m33 = column3.w;
        }

        public static Matrix4x4 zero { get { return new Matrix4x4(); } }
        public static Matrix4x4 identity
        {
            get
            {
                return new Matrix4x4(new Vector4(1f, 0f, 0f, 0f), new Vector4(0f, 1f, 0f, 0f), new Vector4(0f, 0f, 1f, 0f),
                                     new Vector4(0f, 0f, 0f, 1f));
            }
        }

        // Element `index` counts down the columns: row + column * 4.
        public float this[int index]
        {
            get
            {
                if (index < 0 || index > 15)
                    throw new IndexOutOfRangeException("Invalid matrix index!");
                unsafe
                {
                    fixed (float* first = &m00)
                        return first[index];
                }
            }
            set
            {
                if (index < 0 || index > 15)
                    throw new IndexOutOfRangeException("Invalid matrix index!");
                unsafe
                {
                    fixed (float* first = &m00)
                        first[index] = value;
                }
            }
        }

        public float this[int row, int column]
        {
            get { return this[row + column * 4]; }
            set { this[row + column * 4] = value; }
        }

        public Vector4 GetColumn(int index) { return new Vector4(this[0, index], this[1, index], this[2, index], this[3, index]); }
        public Vector4 GetRow(int index) { return new Vector4(this[index, 0], this[index, 1], this[index, 2], this[index, 3]); }
        public void SetColumn(int index, Vector4 column)
        {
            this[0, index] = column.x; this[1, index] = column.y; this[2, index] = column.z; this[3, index] = column.w;
        }
        public void SetRow(int index, Vector4 row)
        {
            this[index, 0] = row.x; this[index, 1] = row.y; this[index, 2] = row.z; this[index, 3] = row.w;
        }

        public Matrix4x4 inverse { get { return Inverse(this); } }
        public Matrix4x4 transpose { get { return Transpose(this); } }
        public float determinant { get { return Determinant(this); } }

        // The point with the projective divide by w.
        public Vector3 MultiplyPoint(Vector3 point)
        {
            Vector4 p = this * new Vector4(point.x, point.y, point.z, 1f);
            float inverseW = 1f / p.w;
            return new Vector3(p.x * inverseW, p.y * inverseW, p.z * inverseW);
        }
        // The point by the upper three rows (an affine matrix).
        public Vector3 MultiplyPoint3x4(Vector3 point)
        {
            Vector4 p = this * new Vector4(point.x, point.y, point.z, 1f);
            return new Vector3(p.x, p.y, p.z);
        }
        // The direction by the upper 3x3 block.
        public Vector3 MultiplyVector(Vector3 vector)
        {
            Vector4 p = this * new Vector4(vector.x, vector.y, vector.z, 0f);
            return new Vector3(p.x, p.y, p.z);
        }

        public void SetTRS(Vector3 pos, Quaternion q, Vector3 s) { this = TRS(pos, q, s); }
        public static Matrix4x4 Scale(Vector3 vector) { return TRS(Vector3.zero, Quaternion.identity, vector); }
        public static Matrix4x4 Translate(Vector3 vector) { return TRS(vector, Quaternion.identity, Vector3.one); }
        public static Matrix4x4 Rotate(Quaternion q) { return TRS(Vector3.zero, q, Vector3.one); }

        public static Matrix4x4 operator *(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            Matrix4x4 result = new Matrix4x4();
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    result[row, column] = lhs[row, 0] * rhs[0, column] + lhs[row, 1] * rhs[1, column] +
                                          lhs[row, 2] * rhs[2, column] + lhs[row, 3] * rhs[3, column];
            return result;
        }

        public static Vector4 operator *(Matrix4x4 lhs, Vector4 v)
        {
            return new Vector4(lhs.m00 * v.x + lhs.m01 * v.y + lhs.m02 * v.z + lhs.m03 * v.w,
                               lhs.m10 * v.x + lhs.m11 * v.y + lhs.m12 * v.z + lhs.m13 * v.w,
                               lhs.m20 * v.x + lhs.m21 * v.y + lhs.m22 * v.z + lhs.m23 * v.w,
                               lhs.m30 * v.x + lhs.m31 * v.y + lhs.m32 * v.z + lhs.m33 * v.w);
        }

        // Column by column, with the tolerance of four-vectors.
        public static bool operator ==(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            for (int column = 0; column < 4; ++column)
                if (lhs.GetColumn(column) != rhs.GetColumn(column))
                    return false;
            return true;
        }
        public static bool operator !=(Matrix4x4 lhs, Matrix4x4 rhs) { return !(lhs == rhs); }

        public override bool Equals(object other)
        {
            if (!(other is Matrix4x4))
                return false;
            Matrix4x4 m = (Matrix4x4)other;
            for (int i = 0; i < 16; ++i)
                if (!this[i].Equals(m[i]))
                    return false;
            return true;
        }
        public override int GetHashCode()
        {
            return GetColumn(0).GetHashCode() ^ (GetColumn(1).GetHashCode() << 2) ^ (GetColumn(2).GetHashCode() >> 2) ^
                   (GetColumn(3).GetHashCode() >> 1);
        }

        // Four rows, the values tab-separated ("F5" unless a format is given),
        // each row ended by a line feed.
        public override string ToString() { return ToString("F5"); }
        public string ToString(string format)
        {
            var text = new System.Text.StringBuilder();
            for (int row = 0; row < 4; ++row)
            {
                for (int column = 0; column < 4; ++column)
                {
                    if (column != 0)
                        text.Append('\t');
                    text.Append(ValueText.Number(this[row, column], format));
                }
                text.Append('\n');
            }
            return text.ToString();
        }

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
        public const float Infinity = float.PositiveInfinity;
        public const float NegativeInfinity = float.NegativeInfinity;
        // The smallest positive float.
        public const float Epsilon = float.Epsilon;

        public static float Sin(float f) { return (float)Math.Sin(f); }
        public static float Cos(float f) { return (float)Math.Cos(f); }
        public static float Tan(float f) { return (float)Math.Tan(f); }
        public static float Asin(float f) { return (float)Math.Asin(f); }
        public static float Acos(float f) { return (float)Math.Acos(f); }
        public static float Atan(float f) { return (float)Math.Atan(f); }
        public static float Atan2(float y, float x) { return (float)Math.Atan2(y, x); }
        public static float Sqrt(float f) { return (float)Math.Sqrt(f); }
        public static float Abs(float f) { return Math.Abs(f); }
        public static int Abs(int value) { return Math.Abs(value); }
        public static float Pow(float f, float p) { return (float)Math.Pow(f, p); }
        public static float Exp(float power) { return (float)Math.Exp(power); }
        public static float Log(float f) { return (float)Math.Log(f); }
        public static float Log(float f, float p) { return (float)Math.Log(f, p); }
        public static float Log10(float f) { return (float)Math.Log10(f); }
        public static float Min(float a, float b) { return a < b ? a : b; }
        public static int Min(int a, int b) { return a < b ? a : b; }
        public static float Max(float a, float b) { return a > b ? a : b; }
        public static int Max(int a, int b) { return a > b ? a : b; }
        public static float Min(params float[] values)
        {
            if (values.Length == 0)
                return 0f;
            float m = values[0];
            for (int i = 1; i < values.Length; ++i)
                m = Min(m, values[i]);
            return m;
        }
        public static float Max(params float[] values)
        {
            if (values.Length == 0)
                return 0f;
            float m = values[0];
            for (int i = 1; i < values.Length; ++i)
                m = Max(m, values[i]);
            return m;
        }
        public static float Ceil(float f) { return (float)Math.Ceiling(f); }
        public static float Floor(float f) { return (float)Math.Floor(f); }
        // Halves to the even neighbour.
        public static float Round(float f) { return (float)Math.Round(f); }
        public static int CeilToInt(float f) { return (int)Math.Ceiling(f); }
        public static int FloorToInt(float f) { return (int)Math.Floor(f); }
        public static int RoundToInt(float f) { return (int)Math.Round(f); }
        // 1 for zero and above, -1 below.
        public static float Sign(float f) { return f >= 0f ? 1f : -1f; }
        public static float Clamp01(float value) { return value < 0f ? 0f : (value > 1f ? 1f : value); }
        public static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
        // Where value lies between a and b, clamped to [0, 1]; 0 when a == b.
        public static float InverseLerp(float a, float b, float value)
        {
            return a != b ? Clamp01((value - a) / (b - a)) : 0f;
        }
        // The shortest way round, in degrees.
        public static float LerpAngle(float a, float b, float t)
        {
            return a + DeltaAngle(a, b) * Clamp01(t);
        }
        public static float MoveTowards(float current, float target, float maxDelta)
        {
            return Math.Abs(target - current) <= maxDelta ? target : current + Sign(target - current) * maxDelta;
        }
        public static float MoveTowardsAngle(float current, float target, float maxDelta)
        {
            float delta = DeltaAngle(current, target);
            if (-maxDelta < delta && delta < maxDelta)
                return target;
            return MoveTowards(current, current + delta, maxDelta);
        }
        // The difference in degrees, in (-180, 180].
        public static float DeltaAngle(float current, float target)
        {
            float delta = Repeat(target - current, 360f);
            return delta > 180f ? delta - 360f : delta;
        }
        // t wrapped into [0, length).
        public static float Repeat(float t, float length) { return Clamp(t - Floor(t / length) * length, 0f, length); }
        // t back and forth between 0 and length.
        public static float PingPong(float t, float length)
        {
            t = Repeat(t, length * 2f);
            return length - Math.Abs(t - length);
        }
        // Hermite easing of t (clamped) from `from` to `to`.
        public static float SmoothStep(float from, float to, float t)
        {
            t = Clamp01(t);
            t = -2f * t * t * t + 3f * t * t;
            return to * t + from * (1f - t);
        }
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
