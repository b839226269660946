// The rigid body of the scripts: the engine's Rigidbody component. Values
// are read from its simulated body; setters, forces and moves are the
// engine's ("OrvexEngine.Rigidbody::<method>").
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public enum ForceMode
    {
        Force = 0,
        Impulse = 1,
        VelocityChange = 2,
        Acceleration = 5,
    }

    public enum RigidbodyConstraints
    {
        None = 0,
        FreezePositionX = 2,
        FreezePositionY = 4,
        FreezePositionZ = 8,
        FreezeRotationX = 16,
        FreezeRotationY = 32,
        FreezeRotationZ = 64,
        FreezePosition = 14,
        FreezeRotation = 112,
        FreezeAll = 126,
    }

    public enum RigidbodyInterpolation
    {
        None = 0,
        Interpolate = 1,
        Extrapolate = 2,
    }

    public enum CollisionDetectionMode
    {
        Discrete = 0,
        Continuous = 1,
        ContinuousDynamic = 2,
    }

    public sealed partial class Rigidbody : Component
    {
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_velocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_velocity(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_angularVelocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_angularVelocity(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_SetDensity(float density);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_AddForce(ref Vector3 force, ForceMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_AddRelativeForce(ref Vector3 force, ForceMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_AddTorque(ref Vector3 torque, ForceMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_AddRelativeTorque(ref Vector3 torque, ForceMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_CALL_AddForceAtPosition(ref Vector3 force, ref Vector3 position, ForceMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_CALL_AddExplosionForce(float explosionForce, ref Vector3 explosionPosition, float explosionRadius,
                                                    float upwardsModifier, ForceMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_CALL_ClosestPointOnBounds(ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_CALL_GetPointVelocity(ref Vector3 worldPoint, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_CALL_GetRelativePointVelocity(ref Vector3 relativePoint, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_centerOfMass(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_centerOfMass(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_worldCenterOfMass(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_inertiaTensorRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_inertiaTensorRotation(ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_inertiaTensor(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_inertiaTensor(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_position(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_position(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_rotation(ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_MovePosition(ref Vector3 position);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_MoveRotation(ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_Sleep();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool INTERNAL_CALL_IsSleeping();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_WakeUp();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_ResetCenterOfMass();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_ResetInertiaTensor();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool INTERNAL_CALL_SweepTest(ref Vector3 direction, out RaycastHit hitInfo, float maxDistance,
                                            QueryTriggerInteraction queryTriggerInteraction);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern RaycastHit[] INTERNAL_CALL_SweepTestAll(ref Vector3 direction, float maxDistance,
                                                       QueryTriggerInteraction queryTriggerInteraction);

        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
            set { INTERNAL_set_velocity(ref value); }
        }
        public Vector3 angularVelocity
        {
            get { Vector3 value; INTERNAL_get_angularVelocity(out value); return value; }
            set { INTERNAL_set_angularVelocity(ref value); }
        }
        public extern float drag { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float angularDrag { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float mass { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public void SetDensity(float density) { INTERNAL_CALL_SetDensity(density); }
        public extern bool useGravity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float maxDepenetrationVelocity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isKinematic { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool freezeRotation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern RigidbodyConstraints constraints { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern CollisionDetectionMode collisionDetectionMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool detectCollisions { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useConeFriction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern RigidbodyInterpolation interpolation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int solverIterations { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int solverVelocityIterations { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float sleepVelocity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float sleepAngularVelocity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float sleepThreshold { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float maxAngularVelocity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public void AddForce(Vector3 force, ForceMode mode = ForceMode.Force) { INTERNAL_CALL_AddForce(ref force, mode); }
        public void AddForce(float x, float y, float z, ForceMode mode = ForceMode.Force) { AddForce(new Vector3(x, y, z), mode); }
        public void AddRelativeForce(Vector3 force, ForceMode mode = ForceMode.Force) { INTERNAL_CALL_AddRelativeForce(ref force, mode); }
        public void AddTorque(Vector3 torque, ForceMode mode = ForceMode.Force) { INTERNAL_CALL_AddTorque(ref torque, mode); }
        public void AddRelativeTorque(Vector3 torque, ForceMode mode = ForceMode.Force) { INTERNAL_CALL_AddRelativeTorque(ref torque, mode); }
        public void AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode = ForceMode.Force)
        {
            INTERNAL_CALL_AddForceAtPosition(ref force, ref position, mode);
        }
        public void AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius,
                                      float upwardsModifier = 0.0F, ForceMode mode = ForceMode.Force)
        {
            INTERNAL_CALL_AddExplosionForce(explosionForce, ref explosionPosition, explosionRadius, upwardsModifier, mode);
        }
        public Vector3 ClosestPointOnBounds(Vector3 position)
        {
            Vector3 value;
            INTERNAL_CALL_ClosestPointOnBounds(ref position, out value);
            return value;
        }
        public Vector3 GetPointVelocity(Vector3 worldPoint)
        {
            Vector3 value;
            INTERNAL_CALL_GetPointVelocity(ref worldPoint, out value);
            return value;
        }
        public Vector3 GetRelativePointVelocity(Vector3 relativePoint)
        {
            Vector3 value;
            INTERNAL_CALL_GetRelativePointVelocity(ref relativePoint, out value);
            return value;
        }
        public Vector3 centerOfMass
        {
            get { Vector3 value; INTERNAL_get_centerOfMass(out value); return value; }
            set { INTERNAL_set_centerOfMass(ref value); }
        }
        public Vector3 worldCenterOfMass { get { Vector3 value; INTERNAL_get_worldCenterOfMass(out value); return value; } }
        public Quaternion inertiaTensorRotation
        {
            get { Quaternion value; INTERNAL_get_inertiaTensorRotation(out value); return value; }
            set { INTERNAL_set_inertiaTensorRotation(ref value); }
        }
        public Vector3 inertiaTensor
        {
            get { Vector3 value; INTERNAL_get_inertiaTensor(out value); return value; }
            set { INTERNAL_set_inertiaTensor(ref value); }
        }
        public Vector3 position
        {
            get { Vector3 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }
        public Quaternion rotation
        {
            get { Quaternion value; INTERNAL_get_rotation(out value); return value; }
            set { INTERNAL_set_rotation(ref value); }
        }
        public void MovePosition(Vector3 position) { INTERNAL_CALL_MovePosition(ref position); }
        public void MoveRotation(Quaternion rot) { INTERNAL_CALL_MoveRotation(ref rot); }
        public void Sleep() { INTERNAL_CALL_Sleep(); }
        public bool IsSleeping() { return INTERNAL_CALL_IsSleeping(); }
        public void WakeUp() { INTERNAL_CALL_WakeUp(); }
        public void ResetCenterOfMass() { INTERNAL_CALL_ResetCenterOfMass(); }
        public void ResetInertiaTensor() { INTERNAL_CALL_ResetInertiaTensor(); }
        public bool SweepTest(Vector3 direction, out RaycastHit hitInfo, float maxDistance = float.PositiveInfinity,
                              QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_SweepTest(ref direction, out hitInfo, maxDistance, queryTriggerInteraction);
        }
        public RaycastHit[] SweepTestAll(Vector3 direction, float maxDistance = float.PositiveInfinity,
                                         QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_SweepTestAll(ref direction, maxDistance, queryTriggerInteraction);
        }
    }
}
