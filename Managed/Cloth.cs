// The cloth of the scripts: the engine's Cloth component on a skinned mesh,
// its settings, its per-particle coefficients, its collider lists and its
// simulated particles (cloth space, one per welded vertex).
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct ClothSkinningCoefficient
    {
        public float maxDistance;
        public float collisionSphereDistance;
    }

    public struct ClothSphereColliderPair
    {
        public SphereCollider first;
        public SphereCollider second;

        public ClothSphereColliderPair(SphereCollider a)
        {
            first = a;
            second = null;
        }
        public ClothSphereColliderPair(SphereCollider a, SphereCollider b)
        {
            first = a;
            second = b;
        }
    }

    public sealed partial class Cloth : Component
    {
        public extern float stretchingStiffness
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float bendingStiffness
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool useGravity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float damping
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float worldVelocityScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float worldAccelerationScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float friction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float collisionMassScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float useContinuousCollision
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float useVirtualParticles
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float sleepThreshold
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern uint solverFrequency
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool selfCollision
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Vector3[] vertices
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern Vector3[] normals
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern ClothSkinningCoefficient[] coefficients
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern CapsuleCollider[] capsuleColliders
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern ClothSphereColliderPair[] sphereColliders
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector3 externalAcceleration
        {
            get { Vector3 value; INTERNAL_get_externalAcceleration(out value); return value; }
            set { INTERNAL_set_externalAcceleration(ref value); }
        }
        public Vector3 randomAcceleration
        {
            get { Vector3 value; INTERNAL_get_randomAcceleration(out value); return value; }
            set { INTERNAL_set_randomAcceleration(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetEnabledFading(bool enabled, float interpolationTime);
        public void ClearTransformMotion() { INTERNAL_CALL_ClearTransformMotion(this); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_externalAcceleration(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_externalAcceleration(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_randomAcceleration(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_randomAcceleration(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ClearTransformMotion(Cloth self);
    }
}
