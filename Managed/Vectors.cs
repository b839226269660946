// The vector arithmetic scripts do all the time, in plain C#: operators,
// the constant vectors, lengths, interpolation, products, angles and the
// text form. Two vectors are equal when their difference is shorter than
// kEpsilon (1e-5); a vector shorter than kEpsilon normalizes to zero. The
// text form is "(x, y, z)" with one decimal unless a format is given, always
// with the invariant culture. Angles are degrees. What the engine computes
// natively (Slerp, RotateTowards, OrthoNormalize) is in Math.cs.
using System;
using System.Globalization;

namespace OrvexEngine
{
    // The components of a value as text: "(a, b, ...)", each in the format
    // ("F1" by default) and the invariant culture.
    internal static class ValueText
    {
        internal static string Number(float value, string format)
        {
            return value.ToString(string.IsNullOrEmpty(format) ? "F1" : format, CultureInfo.InvariantCulture);
        }

        internal static string Of(string format, params float[] values)
        {
            var parts = new string[values.Length];
            for (int i = 0; i < values.Length; ++i)
                parts[i] = Number(values[i], format);
            return "(" + string.Join(", ", parts) + ")";
        }
    }

    // Component access by index for the value types whose floats lie in a
    // row; an index outside them throws IndexOutOfRangeException.
    internal static class ValueComponents
    {
        internal static unsafe float Get(float* first, int count, int index, string type)
        {
            Check(count, index, type);
            return first[index];
        }

        internal static unsafe void Set(float* first, int count, int index, float value, string type)
        {
            Check(count, index, type);
            first[index] = value;
        }

        static void Check(int count, int index, string type)
        {
            if (index < 0 || index >= count)
                throw new IndexOutOfRangeException("Invalid " + type + " index!");
        }
    }

    // What the vector types share: the step of MoveTowards and the angle
    // between two vectors from their dot product and squared lengths.
    internal static class VectorMath
    {
        // The part of the way to go; 1 (or more) means the target is reached.
        internal static float MoveFraction(float distance, float maxDistanceDelta)
        {
            return distance <= maxDistanceDelta || distance == 0f ? 1f : maxDistanceDelta / distance;
        }

        // Unsigned degrees, 0 to 180; 0 when either vector is (nearly) zero.
        internal static float Angle(float dot, float sqrMagnitudeProduct)
        {
            float denominator = (float)Math.Sqrt(sqrMagnitudeProduct);
            if (denominator < 1e-15f)
                return 0f;
            return (float)Math.Acos(Mathf.Clamp(dot / denominator, -1f, 1f)) * Mathf.Rad2Deg;
        }
    }

    public partial struct Vector2
    {
        public const float kEpsilon = 1e-5f;

        public static Vector2 zero { get { return new Vector2(0f, 0f); } }
        public static Vector2 one { get { return new Vector2(1f, 1f); } }
        public static Vector2 up { get { return new Vector2(0f, 1f); } }
        public static Vector2 down { get { return new Vector2(0f, -1f); } }
        public static Vector2 left { get { return new Vector2(-1f, 0f); } }
        public static Vector2 right { get { return new Vector2(1f, 0f); } }

        public unsafe float this[int index]
        {
            get
            {
                fixed (float* first = &x)
                    return ValueComponents.Get(first, 2, index, "Vector2");
            }
            set
            {
                fixed (float* first = &x)
                    ValueComponents.Set(first, 2, index, value, "Vector2");
            }
        }

        public void Set(float newX, float newY) { x = newX; y = newY; }

        public float sqrMagnitude { get { return x * x + y * y; } }
        public float magnitude { get { return (float)Math.Sqrt(x * x + y * y); } }
        public Vector2 normalized
        {
            get
            {
                Vector2 v = this;
                v.Normalize();
                return v;
            }
        }

        public void Normalize()
        {
            float length = magnitude;
            this = length > kEpsilon ? this / length : zero;
        }

        public static float Dot(Vector2 lhs, Vector2 rhs) { return lhs.x * rhs.x + lhs.y * rhs.y; }
        public static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude; }
        public static float SqrMagnitude(Vector2 a) { return a.sqrMagnitude; }
        public static Vector2 Scale(Vector2 a, Vector2 b) { return new Vector2(a.x * b.x, a.y * b.y); }
        public void Scale(Vector2 scale) { x *= scale.x; y *= scale.y; }
        public static Vector2 Min(Vector2 a, Vector2 b) { return new Vector2(Math.Min(a.x, b.x), Math.Min(a.y, b.y)); }
        public static Vector2 Max(Vector2 a, Vector2 b) { return new Vector2(Math.Max(a.x, b.x), Math.Max(a.y, b.y)); }
        // Turned a quarter counter-clockwise.
        public static Vector2 Perpendicular(Vector2 direction) { return new Vector2(-direction.y, direction.x); }
        public static Vector2 Reflect(Vector2 inDirection, Vector2 inNormal)
        {
            return inDirection - 2f * Dot(inNormal, inDirection) * inNormal;
        }

        public static Vector2 Lerp(Vector2 a, Vector2 b, float t) { return LerpUnclamped(a, b, Mathf.Clamp01(t)); }
        public static Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t)
        {
            return new Vector2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
        }

        public static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta)
        {
            Vector2 step = target - current;
            float fraction = VectorMath.MoveFraction(step.magnitude, maxDistanceDelta);
            return fraction >= 1f ? target : current + step * fraction;
        }

        public static Vector2 ClampMagnitude(Vector2 vector, float maxLength)
        {
            return vector.sqrMagnitude > maxLength * maxLength ? vector.normalized * maxLength : vector;
        }

        // Unsigned degrees, 0 to 180.
        public static float Angle(Vector2 from, Vector2 to)
        {
            return VectorMath.Angle(Dot(from, to), from.sqrMagnitude * to.sqrMagnitude);
        }

        // Counter-clockwise positive.
        public static float SignedAngle(Vector2 from, Vector2 to)
        {
            float sign = from.x * to.y - from.y * to.x < 0f ? -1f : 1f;
            return Angle(from, to) * sign;
        }

        public static Vector2 operator +(Vector2 a, Vector2 b) { return new Vector2(a.x + b.x, a.y + b.y); }
        public static Vector2 operator -(Vector2 a, Vector2 b) { return new Vector2(a.x - b.x, a.y - b.y); }
        public static Vector2 operator -(Vector2 a) { return new Vector2(-a.x, -a.y); }
        public static Vector2 operator *(Vector2 a, Vector2 b) { return new Vector2(a.x * b.x, a.y * b.y); }
        public static Vector2 operator *(Vector2 a, float d) { return new Vector2(a.x * d, a.y * d); }
        public static Vector2 operator *(float d, Vector2 a) { return new Vector2(a.x * d, a.y * d); }
        public static Vector2 operator /(Vector2 a, float d) { return new Vector2(a.x / d, a.y / d); }
        public static bool operator ==(Vector2 lhs, Vector2 rhs) { return (lhs - rhs).sqrMagnitude < kEpsilon * kEpsilon; }
        public static bool operator !=(Vector2 lhs, Vector2 rhs) { return !(lhs == rhs); }
        public static implicit operator Vector2(Vector3 v) { return new Vector2(v.x, v.y); }
        public static implicit operator Vector3(Vector2 v) { return new Vector3(v.x, v.y, 0f); }

        public override bool Equals(object other)
        {
            if (!(other is Vector2))
                return false;
            Vector2 v = (Vector2)other;
            return x.Equals(v.x) && y.Equals(v.y);
        }
        public override int GetHashCode() { return x.GetHashCode() ^ (y.GetHashCode() << 2); }
        public override string ToString() { return ToString(null); }
        public string ToString(string format) { return ValueText.Of(format, x, y); }
    }

    public partial struct Vector3
    {
        public const float kEpsilon = 1e-5f;

        public static Vector3 down { get { return new Vector3(0f, -1f, 0f); } }
        public static Vector3 left { get { return new Vector3(-1f, 0f, 0f); } }
        public static Vector3 back { get { return new Vector3(0f, 0f, -1f); } }

        public unsafe float this[int index]
        {
            get
            {
                fixed (float* first = &x)
                    return ValueComponents.Get(first, 3, index, "Vector3");
            }
            set
            {
                fixed (float* first = &x)
                    ValueComponents.Set(first, 3, index, value, "Vector3");
            }
        }

        public Vector3(float x, float y) { this.x = x; this.y = y; z = 0f; }
        public void Set(float newX, float newY, float newZ) { x = newX; y = newY; z = newZ; }

        public float sqrMagnitude { get { return x * x + y * y + z * z; } }
        public float magnitude { get { return (float)Math.Sqrt(x * x + y * y + z * z); } }
        public Vector3 normalized { get { return Normalize(this); } }
        public void Normalize() { this = Normalize(this); }

        public static Vector3 Normalize(Vector3 value)
        {
            float length = value.magnitude;
            return length > kEpsilon ? value / length : zero;
        }

        public static float Magnitude(Vector3 a) { return a.magnitude; }
        public static float SqrMagnitude(Vector3 a) { return a.sqrMagnitude; }
        public static float Dot(Vector3 lhs, Vector3 rhs) { return lhs.x * rhs.x + lhs.y * rhs.y + lhs.z * rhs.z; }
        public static Vector3 Cross(Vector3 lhs, Vector3 rhs)
        {
            return new Vector3(lhs.y * rhs.z - lhs.z * rhs.y, lhs.z * rhs.x - lhs.x * rhs.z, lhs.x * rhs.y - lhs.y * rhs.x);
        }
        public static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude; }
        public static Vector3 Scale(Vector3 a, Vector3 b) { return new Vector3(a.x * b.x, a.y * b.y, a.z * b.z); }
        public void Scale(Vector3 scale) { x *= scale.x; y *= scale.y; z *= scale.z; }
        public static Vector3 Min(Vector3 a, Vector3 b)
        {
            return new Vector3(Math.Min(a.x, b.x), Math.Min(a.y, b.y), Math.Min(a.z, b.z));
        }
        public static Vector3 Max(Vector3 a, Vector3 b)
        {
            return new Vector3(Math.Max(a.x, b.x), Math.Max(a.y, b.y), Math.Max(a.z, b.z));
        }
        public static Vector3 Reflect(Vector3 inDirection, Vector3 inNormal)
        {
            return inDirection - 2f * Dot(inNormal, inDirection) * inNormal;
        }
        // Onto the line of onNormal; zero for a (nearly) zero normal.
        public static Vector3 Project(Vector3 vector, Vector3 onNormal)
        {
            float length = Dot(onNormal, onNormal);
            return length < Mathf.Epsilon ? zero : onNormal * (Dot(vector, onNormal) / length);
        }
        public static Vector3 ProjectOnPlane(Vector3 vector, Vector3 planeNormal)
        {
            return vector - Project(vector, planeNormal);
        }

        public static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf.Clamp01(t)); }
        public static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t)
        {
            return new Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
        }

        // Never past the target.
        public static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta)
        {
            Vector3 step = target - current;
            float fraction = VectorMath.MoveFraction(step.magnitude, maxDistanceDelta);
            return fraction >= 1f ? target : current + step * fraction;
        }

        public static Vector3 ClampMagnitude(Vector3 vector, float maxLength)
        {
            return vector.sqrMagnitude > maxLength * maxLength ? vector.normalized * maxLength : vector;
        }

        // Unsigned degrees, 0 to 180.
        public static float Angle(Vector3 from, Vector3 to)
        {
            return VectorMath.Angle(Dot(from, to), from.sqrMagnitude * to.sqrMagnitude);
        }

        // Positive when from turns to `to` counter-clockwise seen from the tip
        // of the axis.
        public static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis)
        {
            return Dot(axis, Cross(from, to)) < 0f ? -Angle(from, to) : Angle(from, to);
        }

        public static Vector3 operator *(Vector3 a, Vector3 b) { return Scale(a, b); }
        public static bool operator ==(Vector3 lhs, Vector3 rhs) { return (lhs - rhs).sqrMagnitude < kEpsilon * kEpsilon; }
        public static bool operator !=(Vector3 lhs, Vector3 rhs) { return !(lhs == rhs); }

        public override bool Equals(object other)
        {
            if (!(other is Vector3))
                return false;
            Vector3 v = (Vector3)other;
            return x.Equals(v.x) && y.Equals(v.y) && z.Equals(v.z);
        }
        public override int GetHashCode() { return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2); }
        public override string ToString() { return ToString(null); }
        public string ToString(string format) { return ValueText.Of(format, x, y, z); }
    }

    public partial struct Vector4
    {
        public const float kEpsilon = 1e-5f;

        public static Vector4 zero { get { return new Vector4(0f, 0f, 0f, 0f); } }
        public static Vector4 one { get { return new Vector4(1f, 1f, 1f, 1f); } }

        public Vector4(float x, float y, float z) { this.x = x; this.y = y; this.z = z; w = 0f; }

        public unsafe float this[int index]
        {
            get
            {
                fixed (float* first = &x)
                    return ValueComponents.Get(first, 4, index, "Vector4");
            }
            set
            {
                fixed (float* first = &x)
                    ValueComponents.Set(first, 4, index, value, "Vector4");
            }
        }

        public void Set(float newX, float newY, float newZ, float newW) { x = newX; y = newY; z = newZ; w = newW; }

        public float sqrMagnitude { get { return Dot(this, this); } }
        public float magnitude { get { return (float)Math.Sqrt(Dot(this, this)); } }
        public Vector4 normalized { get { return Normalize(this); } }
        public void Normalize() { this = Normalize(this); }

        public static Vector4 Normalize(Vector4 a)
        {
            float length = a.magnitude;
            return length > kEpsilon ? a / length : zero;
        }

        public static float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
        public static float Distance(Vector4 a, Vector4 b) { return (a - b).magnitude; }
        public static float SqrMagnitude(Vector4 a) { return a.sqrMagnitude; }
        public static Vector4 Scale(Vector4 a, Vector4 b) { return new Vector4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w); }
        public void Scale(Vector4 scale) { this = Scale(this, scale); }
        public static Vector4 Project(Vector4 a, Vector4 b) { return b * (Dot(a, b) / Dot(b, b)); }
        public static Vector4 Min(Vector4 a, Vector4 b)
        {
            return new Vector4(Math.Min(a.x, b.x), Math.Min(a.y, b.y), Math.Min(a.z, b.z), Math.Min(a.w, b.w));
        }
        public static Vector4 Max(Vector4 a, Vector4 b)
        {
            return new Vector4(Math.Max(a.x, b.x), Math.Max(a.y, b.y), Math.Max(a.z, b.z), Math.Max(a.w, b.w));
        }

        public static Vector4 Lerp(Vector4 a, Vector4 b, float t) { return LerpUnclamped(a, b, Mathf.Clamp01(t)); }
        public static Vector4 LerpUnclamped(Vector4 a, Vector4 b, float t)
        {
            return new Vector4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
        }

        public static Vector4 MoveTowards(Vector4 current, Vector4 target, float maxDistanceDelta)
        {
            Vector4 step = target - current;
            float fraction = VectorMath.MoveFraction(step.magnitude, maxDistanceDelta);
            return fraction >= 1f ? target : current + step * fraction;
        }

        public static Vector4 operator +(Vector4 a, Vector4 b) { return new Vector4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
        public static Vector4 operator -(Vector4 a, Vector4 b) { return new Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
        public static Vector4 operator -(Vector4 a) { return new Vector4(-a.x, -a.y, -a.z, -a.w); }
        public static Vector4 operator *(Vector4 a, float d) { return new Vector4(a.x * d, a.y * d, a.z * d, a.w * d); }
        public static Vector4 operator *(float d, Vector4 a) { return a * d; }
        public static Vector4 operator /(Vector4 a, float d) { return new Vector4(a.x / d, a.y / d, a.z / d, a.w / d); }
        public static bool operator ==(Vector4 lhs, Vector4 rhs) { return (lhs - rhs).sqrMagnitude < kEpsilon * kEpsilon; }
        public static bool operator !=(Vector4 lhs, Vector4 rhs) { return !(lhs == rhs); }
        public static implicit operator Vector4(Vector3 v) { return new Vector4(v.x, v.y, v.z, 0f); }
        public static implicit operator Vector3(Vector4 v) { return new Vector3(v.x, v.y, v.z); }
        public static implicit operator Vector4(Vector2 v) { return new Vector4(v.x, v.y, 0f, 0f); }
        public static implicit operator Vector2(Vector4 v) { return new Vector2(v.x, v.y); }

        public override bool Equals(object other)
        {
            if (!(other is Vector4))
                return false;
            Vector4 v = (Vector4)other;
            return x.Equals(v.x) && y.Equals(v.y) && z.Equals(v.z) && w.Equals(v.w);
        }
        public override int GetHashCode()
        {
            return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2) ^ (w.GetHashCode() >> 1);
        }
        public override string ToString() { return ToString(null); }
        public string ToString(string format) { return ValueText.Of(format, x, y, z, w); }
    }
}
