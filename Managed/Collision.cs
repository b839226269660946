// What a script's collision message carries: the other side's body and
// collider, the relative velocity, the impulse and the contact points. The
// engine fills the fields by name; a contact point names its colliders by
// instance identifier.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct ContactPoint
    {
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal int m_ThisColliderInstanceID;
        internal int m_OtherColliderInstanceID;
        internal float m_Separation;

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Collider ColliderFromInstanceId(int instanceID);

        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public Collider thisCollider { get { return ColliderFromInstanceId(m_ThisColliderInstanceID); } }
        public Collider otherCollider { get { return ColliderFromInstanceId(m_OtherColliderInstanceID); } }
        public float separation { get { return m_Separation; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial class Collision
    {
        internal Vector3 m_Impulse;
        internal Vector3 m_RelativeVelocity;
        internal Rigidbody m_Rigidbody;
        internal Collider m_Collider;
        internal ContactPoint[] m_Contacts;

        public Vector3 relativeVelocity { get { return m_RelativeVelocity; } }
        public Rigidbody rigidbody { get { return m_Rigidbody; } }
        public Collider collider { get { return m_Collider; } }
        public Transform transform { get { return m_Rigidbody != null ? m_Rigidbody.transform : m_Collider.transform; } }
        public GameObject gameObject { get { return m_Rigidbody != null ? m_Rigidbody.gameObject : m_Collider.gameObject; } }
        public ContactPoint[] contacts { get { return m_Contacts; } }
        public Vector3 impulse { get { return m_Impulse; } }
    }
}
