// The engine's value types as scripts hold them. Their layouts are the
// native records' (the engine copies fields and arrays of them as blocks):
// floats in the native order, Matrix4x4 column-major, Color32 four bytes,
// LayerMask and PropertyName one 32-bit word, Ray origin then direction.
// RectOffset (and GUIStyle in IMGUI.cs, AnimationCurve, Gradient in their
// own files) are classes whose data lives in a native record, made by the
// constructor and freed by the finalizer; the record's address is the first
// field. RectOffset's margins are read and written in its record; an offset
// reached through a style lies in the style's record and is not freed. The
// structs are partial: their operations live in the file of their area
// (Math.cs, ...), their fields only here.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector2
    {
        public float x;
        public float y;
        public Vector2(float x, float y) { this.x = x; this.y = y; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector3
    {
        public float x;
        public float y;
        public float z;
        public Vector3(float x, float y, float z) { this.x = x; this.y = y; this.z = z; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector4
    {
        public float x;
        public float y;
        public float z;
        public float w;
        public Vector4(float x, float y, float z, float w) { this.x = x; this.y = y; this.z = z; this.w = w; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Quaternion
    {
        public float x;
        public float y;
        public float z;
        public float w;
        public Quaternion(float x, float y, float z, float w) { this.x = x; this.y = y; this.z = z; this.w = w; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Color
    {
        public float r;
        public float g;
        public float b;
        public float a;
        public Color(float r, float g, float b, float a) { this.r = r; this.g = g; this.b = b; this.a = a; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Color32
    {
        public byte r;
        public byte g;
        public byte b;
        public byte a;
        public Color32(byte r, byte g, byte b, byte a) { this.r = r; this.g = g; this.b = b; this.a = a; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Rect
    {
        float m_XMin;
        float m_YMin;
        float m_Width;
        float m_Height;
        public Rect(float x, float y, float width, float height)
        {
            m_XMin = x; m_YMin = y; m_Width = width; m_Height = height;
        }
        public float x { get { return m_XMin; } set { m_XMin = value; } }
        public float y { get { return m_YMin; } set { m_YMin = value; } }
        public float width { get { return m_Width; } set { m_Width = value; } }
        public float height { get { return m_Height; } set { m_Height = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Bounds
    {
        Vector3 m_Center;
        Vector3 m_Extents;
        public Bounds(Vector3 center, Vector3 size)
        {
            m_Center = center;
            m_Extents = new Vector3(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
        }
        public Vector3 center { get { return m_Center; } set { m_Center = value; } }
        public Vector3 extents { get { return m_Extents; } set { m_Extents = value; } }
    }

    // The signed distance of p is Dot(normal, p) + distance; the inner side
    // is where it is at least 0. The normal is kept as given.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Plane
    {
        Vector3 m_Normal;
        float m_Distance;
        public Plane(Vector3 inNormal, float d) { m_Normal = inNormal; m_Distance = d; }
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
    }

    // Column-major: m<row><column>, column by column.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Matrix4x4
    {
        public float m00, m10, m20, m30;
        public float m01, m11, m21, m31;
        public float m02, m12, m22, m32;
        public float m03, m13, m23, m33;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Ray
    {
        Vector3 m_Origin;
        Vector3 m_Direction;
        // The direction as given: distances along the ray are in its units.
        public Ray(Vector3 origin, Vector3 direction) { m_Origin = origin; m_Direction = direction; }
        public Vector3 origin { get { return m_Origin; } set { m_Origin = value; } }
        public Vector3 direction { get { return m_Direction; } set { m_Direction = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct LayerMask
    {
        int m_Mask;
        public int value { get { return m_Mask; } set { m_Mask = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct PropertyName
    {
        public int id;
    }

    // Four integer margins of a GUI rectangle: left, right, top, bottom.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class RectOffset
    {
        internal IntPtr m_Ptr;
        // The style whose record holds this offset (it owns it), or null when
        // the offset owns its record.
        readonly object m_SourceStyle;
        public RectOffset() { Init(); }
        internal RectOffset(object sourceStyle, IntPtr source)
        {
            m_SourceStyle = sourceStyle;
            m_Ptr = source;
        }
        public RectOffset(int left, int right, int top, int bottom)
        {
            Init();
            this.left = left;
            this.right = right;
            this.top = top;
            this.bottom = bottom;
        }
        ~RectOffset()
        {
            if (m_SourceStyle == null && m_Ptr != IntPtr.Zero)
                Cleanup();
            m_Ptr = IntPtr.Zero;
        }

        public extern int left
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int right
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int top
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int bottom
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // left + right, top + bottom.
        public extern int horizontal { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int vertical { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // The rectangle grown by the margins, and shrunk by them.
        public Rect Add(Rect rect)
        {
            Rect result;
            INTERNAL_CALL_Add(this, ref rect, out result);
            return result;
        }
        public Rect Remove(Rect rect)
        {
            Rect result;
            INTERNAL_CALL_Remove(this, ref rect, out result);
            return result;
        }

        public override string ToString()
        {
            return string.Format(System.Globalization.CultureInfo.InvariantCulture, "RectOffset (l:{0} r:{1} t:{2} b:{3})",
                                 left, right, top, bottom);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        // The record as the script-field serializer makes one.
        [MethodImpl(MethodImplOptions.InternalCall)] static extern IntPtr Internal_Create();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Destroy(IntPtr native);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Add(RectOffset self, ref Rect rect, out Rect result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Remove(RectOffset self, ref Rect rect, out Rect result);
    }
}
