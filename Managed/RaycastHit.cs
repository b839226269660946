// What a physics query hit: the point, the surface normal, the triangle (-1
// off meshes), the distance along the query, the barycentric coordinate of
// the triangle and the collider. The engine writes the fields by name.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    // How a query treats trigger colliders.
    public enum QueryTriggerInteraction
    {
        UseGlobal = 0,
        Ignore = 1,
        Collide = 2,
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct RaycastHit
    {
        Vector3 m_Point;
        Vector3 m_Normal;
        int m_FaceID;
        float m_Distance;
        Vector2 m_UV;
        Collider m_Collider;

        public Vector3 point { get { return m_Point; } set { m_Point = value; } }
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public int triangleIndex { get { return m_FaceID; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
        public Vector3 barycentricCoordinate
        {
            get { return new Vector3(1.0F - (m_UV.y + m_UV.x), m_UV.x, m_UV.y); }
            set { m_UV = new Vector2(value.y, value.z); }
        }
        public Collider collider { get { return m_Collider; } }
        public Transform transform { get { return m_Collider != null ? m_Collider.transform : null; } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CalculateRaycastTexCoord(Collider collider, ref Vector2 uv, ref Vector3 point,
                                                                   int face, int textureCoord, out Vector2 value);
        Vector2 TexCoord(int channel)
        {
            Vector2 value;
            INTERNAL_CALL_CalculateRaycastTexCoord(m_Collider, ref m_UV, ref m_Point, m_FaceID, channel, out value);
            return value;
        }
        public Vector2 textureCoord { get { return TexCoord(0); } }
        public Vector2 textureCoord2 { get { return TexCoord(1); } }
    }
}
