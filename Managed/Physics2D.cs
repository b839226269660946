// The 2D physics components of the scripts: Rigidbody2D, the Collider2D
// base with its circle, box, edge, capsule, composite and polygon shapes,
// the 2D physics material, and the records 2D physics hands to scripts:
// Collision2D with its ContactPoint2D array and the distance result. Angles
// are degrees. The engine implements the calls natively
// ("OrvexEngine.<class>::<member>") and writes the records' fields where
// they are declared, in order.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    public enum RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 }
    public enum RigidbodyInterpolation2D { None = 0, Interpolate = 1, Extrapolate = 2 }
    public enum RigidbodySleepMode2D { NeverSleep = 0, StartAwake = 1, StartAsleep = 2 }
    public enum CollisionDetectionMode2D { Discrete = 0, Continuous = 1 }
    [Flags]
    public enum RigidbodyConstraints2D { None = 0, FreezePositionX = 1, FreezePositionY = 2, FreezeRotation = 4, FreezePosition = 3, FreezeAll = 7 }
    public enum ForceMode2D { Force = 0, Impulse = 1 }
    public enum CapsuleDirection2D { Vertical = 0, Horizontal = 1 }

    // One contact point as its own collider sees it; the colliders and bodies
    // are instance identifiers ("collider" the other side's, "otherCollider"
    // the own one's).
    [StructLayout(LayoutKind.Sequential)]
    public struct ContactPoint2D
    {
        Vector2 m_Point;
        Vector2 m_Normal;
        Vector2 m_RelativeVelocity;
        float m_Separation;
        float m_NormalImpulse;
        float m_TangentImpulse;
        int m_Collider;
        int m_OtherCollider;
        int m_Rigidbody;
        int m_OtherRigidbody;
        int m_Enabled;

        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public Vector2 relativeVelocity { get { return m_RelativeVelocity; } }
        public float separation { get { return m_Separation; } }
        public float normalImpulse { get { return m_NormalImpulse; } }
        public float tangentImpulse { get { return m_TangentImpulse; } }
        public Collider2D collider { get { return Physics2D.GetColliderFromInstanceID(m_Collider); } }
        public Collider2D otherCollider { get { return Physics2D.GetColliderFromInstanceID(m_OtherCollider); } }
        public Rigidbody2D rigidbody { get { return Physics2D.GetRigidbodyFromInstanceID(m_Rigidbody); } }
        public Rigidbody2D otherRigidbody { get { return Physics2D.GetRigidbodyFromInstanceID(m_OtherRigidbody); } }
        public bool enabled { get { return m_Enabled != 0; } }
    }

    // A collision message's record as the receiver sees it: "collider" and
    // "rigidbody" are the other side's, "otherCollider" and "otherRigidbody"
    // the receiver's own. The engine makes it without a constructor.
    [StructLayout(LayoutKind.Sequential)]
    public class Collision2D
    {
        int m_Collider;
        int m_OtherCollider;
        int m_Rigidbody;
        int m_OtherRigidbody;
        ContactPoint2D[] m_Contacts;
        Vector2 m_RelativeVelocity;
        int m_Enabled;

        public Collider2D collider { get { return Physics2D.GetColliderFromInstanceID(m_Collider); } }
        public Collider2D otherCollider { get { return Physics2D.GetColliderFromInstanceID(m_OtherCollider); } }
        public Rigidbody2D rigidbody { get { return Physics2D.GetRigidbodyFromInstanceID(m_Rigidbody); } }
        public Rigidbody2D otherRigidbody { get { return Physics2D.GetRigidbodyFromInstanceID(m_OtherRigidbody); } }
        public Transform transform
        {
            get { Rigidbody2D body = rigidbody; return body != null ? body.transform : (collider != null ? collider.transform : null); }
        }
        public GameObject gameObject
        {
            get { Rigidbody2D body = rigidbody; return body != null ? body.gameObject : (collider != null ? collider.gameObject : null); }
        }
        public ContactPoint2D[] contacts { get { return m_Contacts; } }
        public Vector2 relativeVelocity { get { return m_RelativeVelocity; } }
        public bool enabled { get { return m_Enabled != 0; } }
    }

    // The distance between two colliders: the nearest points on each, the
    // normal from the second toward the first, the signed distance.
    [StructLayout(LayoutKind.Sequential)]
    public struct ColliderDistance2D
    {
        Vector2 m_PointA;
        Vector2 m_PointB;
        Vector2 m_Normal;
        float m_Distance;
        int m_IsValid;

        public Vector2 pointA { get { return m_PointA; } }
        public Vector2 pointB { get { return m_PointB; } }
        public Vector2 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }
        public bool isOverlapped { get { return m_Distance < 0.0f; } }
        public bool isValid { get { return m_IsValid != 0; } }
    }

    public sealed class Rigidbody2D : Component
    {
        public Vector2 position
        {
            get { Vector2 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_position(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_position(ref Vector2 value);
        public extern float rotation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public void MovePosition(Vector2 position) { INTERNAL_CALL_MovePosition(this, ref position); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_MovePosition(Rigidbody2D self, ref Vector2 position);
        public void MoveRotation(float angle) { INTERNAL_CALL_MoveRotation(this, angle); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_MoveRotation(Rigidbody2D self, float angle);
        public Vector2 velocity
        {
            get { Vector2 value; INTERNAL_get_velocity(out value); return value; }
            set { INTERNAL_set_velocity(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_velocity(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_velocity(ref Vector2 value);
        public extern float angularVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool useAutoMass
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float mass
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern PhysicsMaterial2D sharedMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector2 centerOfMass
        {
            get { Vector2 value; INTERNAL_get_centerOfMass(out value); return value; }
            set { INTERNAL_set_centerOfMass(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_centerOfMass(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_centerOfMass(ref Vector2 value);
        public Vector2 worldCenterOfMass
        {
            get { Vector2 value; INTERNAL_get_worldCenterOfMass(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_worldCenterOfMass(out Vector2 value);
        public extern float inertia
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float drag
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float angularDrag
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float gravityScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern RigidbodyType2D bodyType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetDragBehaviour(bool dragged);
        public extern bool useFullKinematicContacts
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool fixedAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool freezeRotation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern RigidbodyConstraints2D constraints
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsSleeping();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsAwake();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Sleep();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void WakeUp();
        public extern bool simulated
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern RigidbodyInterpolation2D interpolation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern RigidbodySleepMode2D sleepMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern CollisionDetectionMode2D collisionDetectionMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int attachedColliderCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetAttachedColliders(Collider2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsTouching(Collider2D collider);
        public bool IsTouching(Collider2D collider, QueryFilter2D filter) { return INTERNAL_CALL_Internal_IsTouching(this, collider, ref filter); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_IsTouching(Rigidbody2D self, Collider2D collider, ref QueryFilter2D filter);
        public bool IsTouching(QueryFilter2D filter) { return INTERNAL_CALL_IsTouching(this, ref filter); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_IsTouching(Rigidbody2D self, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsTouchingLayers(int layerMask = Physics2D.AllLayers);
        public bool OverlapPoint(Vector2 point) { return INTERNAL_CALL_OverlapPoint(this, ref point); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_OverlapPoint(Rigidbody2D self, ref Vector2 point);
        public int OverlapCollider(QueryFilter2D filter, Collider2D[] results) { return INTERNAL_CALL_OverlapCollider(this, ref filter, results); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_OverlapCollider(Rigidbody2D self, ref QueryFilter2D filter, Collider2D[] results);
        public int Cast(Vector2 direction, RaycastHit2D[] results, float distance = Mathf.Infinity) { return INTERNAL_CALL_Cast(this, ref direction, results, distance); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Cast(Rigidbody2D self, ref Vector2 direction, RaycastHit2D[] results, float distance);
        public int Cast(Vector2 direction, QueryFilter2D filter, RaycastHit2D[] results, float distance = Mathf.Infinity) { return INTERNAL_CALL_Internal_Cast(this, ref direction, distance, ref filter, results); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_Cast(Rigidbody2D self, ref Vector2 direction, float distance, ref QueryFilter2D filter, RaycastHit2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern ColliderDistance2D Distance(Collider2D collider);
        public void AddForce(Vector2 force, ForceMode2D mode = ForceMode2D.Force) { INTERNAL_CALL_AddForce(this, ref force, mode); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_AddForce(Rigidbody2D self, ref Vector2 force, ForceMode2D mode);
        public void AddRelativeForce(Vector2 relativeForce, ForceMode2D mode = ForceMode2D.Force) { INTERNAL_CALL_AddRelativeForce(this, ref relativeForce, mode); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_AddRelativeForce(Rigidbody2D self, ref Vector2 relativeForce, ForceMode2D mode);
        public void AddForceAtPosition(Vector2 force, Vector2 position, ForceMode2D mode = ForceMode2D.Force) { INTERNAL_CALL_AddForceAtPosition(this, ref force, ref position, mode); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_AddForceAtPosition(Rigidbody2D self, ref Vector2 force, ref Vector2 position, ForceMode2D mode);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void AddTorque(float torque, ForceMode2D mode = ForceMode2D.Force);
        public Vector2 GetPoint(Vector2 point) { Vector2 value; INTERNAL_CALL_Internal_GetPoint(this, ref point, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetPoint(Rigidbody2D self, ref Vector2 point, out Vector2 value);
        public Vector2 GetRelativePoint(Vector2 relativePoint) { Vector2 value; INTERNAL_CALL_Internal_GetRelativePoint(this, ref relativePoint, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetRelativePoint(Rigidbody2D self, ref Vector2 relativePoint, out Vector2 value);
        public Vector2 GetVector(Vector2 vector) { Vector2 value; INTERNAL_CALL_Internal_GetVector(this, ref vector, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetVector(Rigidbody2D self, ref Vector2 vector, out Vector2 value);
        public Vector2 GetRelativeVector(Vector2 relativeVector) { Vector2 value; INTERNAL_CALL_Internal_GetRelativeVector(this, ref relativeVector, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetRelativeVector(Rigidbody2D self, ref Vector2 relativeVector, out Vector2 value);
        public Vector2 GetPointVelocity(Vector2 point) { Vector2 value; INTERNAL_CALL_Internal_GetPointVelocity(this, ref point, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetPointVelocity(Rigidbody2D self, ref Vector2 point, out Vector2 value);
        public Vector2 GetRelativePointVelocity(Vector2 relativePoint) { Vector2 value; INTERNAL_CALL_Internal_GetRelativePointVelocity(this, ref relativePoint, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetRelativePointVelocity(Rigidbody2D self, ref Vector2 relativePoint, out Vector2 value);
    }

    public class Collider2D : Behaviour
    {
        public extern float density
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isTrigger
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool usedByEffector
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool usedByComposite
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern CompositeCollider2D composite
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public Vector2 offset
        {
            get { Vector2 value; INTERNAL_get_offset(out value); return value; }
            set { INTERNAL_set_offset(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_offset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_offset(ref Vector2 value);
        public extern Rigidbody2D attachedRigidbody
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int shapeCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public Bounds bounds
        {
            get { Bounds value; INTERNAL_get_bounds(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_bounds(out Bounds value);
        public extern int errorState
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool compositeCapable
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern PhysicsMaterial2D sharedMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float friction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float bounciness
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsTouching(Collider2D collider);
        public bool IsTouching(Collider2D collider, QueryFilter2D filter) { return INTERNAL_CALL_Internal_IsTouching(this, collider, ref filter); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_IsTouching(Collider2D self, Collider2D collider, ref QueryFilter2D filter);
        public bool IsTouching(QueryFilter2D filter) { return INTERNAL_CALL_IsTouching(this, ref filter); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_IsTouching(Collider2D self, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsTouchingLayers(int layerMask = Physics2D.AllLayers);
        public bool OverlapPoint(Vector2 point) { return INTERNAL_CALL_OverlapPoint(this, ref point); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_OverlapPoint(Collider2D self, ref Vector2 point);
        public int Raycast(Vector2 direction, RaycastHit2D[] results, float distance = Mathf.Infinity, int layerMask = Physics2D.AllLayers)
        {
            QueryFilter2D filter = QueryFilter2D.Layers(layerMask, Mathf.NegativeInfinity, Mathf.Infinity);
            return INTERNAL_CALL_Internal_Raycast(this, ref direction, distance, ref filter, results);
        }
        public int Raycast(Vector2 direction, QueryFilter2D filter, RaycastHit2D[] results, float distance = Mathf.Infinity)
        {
            return INTERNAL_CALL_Internal_Raycast(this, ref direction, distance, ref filter, results);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_Raycast(Collider2D self, ref Vector2 direction, float distance, ref QueryFilter2D filter, RaycastHit2D[] results);
        public int Cast(Vector2 direction, RaycastHit2D[] results, float distance = Mathf.Infinity, bool ignoreSiblingColliders = true)
        {
            QueryFilter2D filter = QueryFilter2D.Layers(Physics2D.AllLayers, Mathf.NegativeInfinity, Mathf.Infinity);
            return INTERNAL_CALL_Internal_Cast(this, ref direction, ref filter, distance, ignoreSiblingColliders, results);
        }
        public int Cast(Vector2 direction, QueryFilter2D filter, RaycastHit2D[] results, float distance = Mathf.Infinity, bool ignoreSiblingColliders = true)
        {
            return INTERNAL_CALL_Internal_Cast(this, ref direction, ref filter, distance, ignoreSiblingColliders, results);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_Cast(Collider2D self, ref Vector2 direction, ref QueryFilter2D filter, float distance, bool ignoreSiblingColliders, RaycastHit2D[] results);
        public int Distance(Collider2D collider, out ColliderDistance2D result) { result = Physics2D.Distance(this, collider); return result.isValid ? 1 : 0; }
    }

    public sealed class CircleCollider2D : Collider2D
    {
        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed class BoxCollider2D : Collider2D
    {
        public Vector2 size
        {
            get { Vector2 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_size(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_size(ref Vector2 value);
        public extern float edgeRadius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool autoTiling
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed class EdgeCollider2D : Collider2D
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Reset();
        public extern float edgeRadius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int edgeCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int pointCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern Vector2[] points
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed class CapsuleCollider2D : Collider2D
    {
        public Vector2 size
        {
            get { Vector2 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_size(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_size(ref Vector2 value);
        public extern CapsuleDirection2D direction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed class CompositeCollider2D : Collider2D
    {
        public enum GeometryType { Outlines = 0, Polygons = 1 }
        public enum GenerationType { Synchronous = 0, Manual = 1 }

        public extern GeometryType geometryType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern GenerationType generationType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float vertexDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float edgeRadius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public void GenerateGeometry() { INTERNAL_CALL_GenerateGeometry(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GenerateGeometry(CompositeCollider2D self);
        public int GetPathPointCount(int index) { return Internal_GetPathPointCount(index); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern int Internal_GetPathPointCount(int index);
        public int GetPath(int index, Vector2[] points)
        {
            if (points == null)
                throw new ArgumentNullException("points");
            return Internal_GetPath(index, points);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern int Internal_GetPath(int index, Vector2[] points);
        public extern int pathCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int pointCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public sealed class PolygonCollider2D : Collider2D
    {
        public extern Vector2[] points
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Vector2[] GetPath(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPath(int index, Vector2[] points);
        public extern int pathCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetTotalPointCount();
        public void CreatePrimitive(int sides, Vector2 scale, Vector2 offset) { INTERNAL_CALL_CreatePrimitive(this, sides, ref scale, ref offset); }
        public void CreatePrimitive(int sides) { CreatePrimitive(sides, Vector2.one, Vector2.zero); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_CreatePrimitive(PolygonCollider2D self, int sides, ref Vector2 scale, ref Vector2 offset);
        public extern bool autoTiling
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed class PhysicsMaterial2D : Object
    {
        public PhysicsMaterial2D() { Internal_Create(this, null); }
        public PhysicsMaterial2D(string name) { Internal_Create(this, name); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(PhysicsMaterial2D material, string name);
        public extern float bounciness
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float friction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
